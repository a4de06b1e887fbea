// The media library: turns the game's media table into live objects (images, 3D nodes, sounds,
// text objects) once at scene set-up, and hands them back by row name and instance index for the
// rest of the program. It also owns the resource-name rules: the kind of a name, and how a name
// resolves to a loose file or an archive member for the engine's loaders.
//
// One global instance (mediaLibrary). The engine run sets its archive and password; the scene
// set-up calls Load; every screen calls Get and Count, many times a frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CImage2D;
class CNode3D;
class CSound;
class CText2D;

// Resource kinds, from the suffix of a file name.
enum EMediaKind : int32_t
{
    MEDIA_NONE = -1,
    MEDIA_IMAGE = 0,
    MEDIA_MODEL = 1,
    MEDIA_RECTANGLE3D = 2,
    MEDIA_SOUND = 3,
    MEDIA_VIDEO = 4,
    MEDIA_TEXT = 5,
    MEDIA_OTHER = 9,
};

// One row of a media table; a table ends with a row whose name is empty.
struct SMediaEntry
{
    const char* name;      // row name the game looks objects up by (exact, case matters)
    const char* file;      // resource name the objects are made from
    int32_t count;         // instances to create; below 1 counts as 1
    float x, y;            // images: centre position in design pixels
    int32_t reserved;      // always 0
    int32_t layer;         // images: display layer (0 none, 1-31 that layer, negative all 32)
    const char* groups[8]; // group names, an empty or null entry ends the list
};

// The object made for one instance. Which member is set follows from the kind; all are empty when
// creation failed.
struct SMediaObject
{
    CImage2D* image = nullptr; // images and ".text2d" canvases
    CNode3D* node = nullptr;   // models and 3D rectangles
    CSound* sound = nullptr;
    CText2D* text = nullptr;

    bool Empty() const { return !image && !node && !sound && !text; }
};

// One created instance, in creation order.
struct SMediaInstance
{
    const char* rowName;  // the table's text, not copied
    const char* fileName; // the table's text, not copied
    int32_t kind;         // EMediaKind (0-5 or 9)
    SMediaObject object;  // owned by the library
    int32_t count;        // the row's count, at least 1
};

// How objects are made and destroyed for each kind. The library's rules decide what to make; these
// functions call the image, node, sound and text classes. Tests install their own.
struct SMediaCreators
{
    // An image from a resource name (".image" names give a blank "Stock#%d" picture).
    CImage2D* (*createImage)(const char* resourceName, const char* password) = nullptr;
    // A node with the model loaded; null when the model does not load (".model": an empty node).
    CNode3D* (*createModel)(const char* resourceName) = nullptr;
    // A node made into a textured rectangle with the picture; null on failure.
    CNode3D* (*createRectangle)(const char* pictureName) = nullptr;
    // A sound loaded from the name; null when it does not load.
    CSound* (*createSound)(const char* resourceName) = nullptr;
    // A text object from a ".ttf::family" name at the given size.
    CText2D* (*createText)(const char* resourceName, int32_t size) = nullptr;
    // A bitmap-font text object from a picture file and entry; null when not supported.
    CText2D* (*createBitmapText)(const char* pictureFile, const char* entry) = nullptr;
    // Places an image (hidden, at x/y) and registers it in a display layer.
    void (*placeImage)(CImage2D* image, float x, float y, int32_t layer) = nullptr;
    // Hides a node.
    void (*hideNode)(CNode3D* node) = nullptr;
    // Frees an object of each class.
    void (*destroy)(SMediaObject& object) = nullptr;
};

class CMediaLibrary
{
public:
    CMediaLibrary();
    ~CMediaLibrary();

    // Creates every instance of the table on the calling thread. Returns -1 without a table, else
    // the number of instances created (a model that fails to load does not count; every other
    // instance does). `threaded` is accepted and ignored: there is no loader thread.
    int32_t Load(const SMediaEntry* table, bool threaded);

    // Called with 0..100 during Load, between rows.
    void SetProgressCallback(void (*callback)(int32_t percent)) { progressCallback = callback; }

    // The index-th instance (from 0) of all instances whose row name equals `name`, or an empty
    // object. An empty name repeats the previous lookup's name; a negative index returns the
    // current object.
    SMediaObject Get(const char* name, int32_t index);
    CImage2D* GetImage(const char* name, int32_t index) { return Get(name, index).image; }
    CNode3D* GetNode(const char* name, int32_t index) { return Get(name, index).node; }
    CSound* GetSound(const char* name, int32_t index) { return Get(name, index).sound; }
    CText2D* GetText(const char* name, int32_t index) { return Get(name, index).text; }

    // The clamped count of the first row named `name`, or 0.
    int32_t Count(const char* name);

    // The kind of a file name from the text after its last ".".
    static int32_t KindOf(const char* fileName);

    // Resolves a name for a loader that reads through the engine's file reader, selecting the
    // reader's archive (or loose files) as a side effect. The result lives in one shared buffer.
    const char* ResolveForLoad(const char* resourceName);

    void SetDefaultArchive(const char* name);
    void SetArchivePassword(const char* password);
    void SetBaseFolder(const char* folder);
    const char* DefaultArchive() const { return defaultArchive; }
    const char* ArchivePassword() const { return archivePassword; }
    const char* BaseFolder() const { return baseFolder; }

    // A name under the base folder, unless it already begins with it (case-insensitive).
    std::string UnderBaseFolder(const char* name) const;

    bool IsLoading() const { return loading; }
    const std::vector<SMediaInstance>& Instances() const { return instances; }
    const std::vector<void*>* Group(const std::string& name) const;

    // Destroys every object and forgets the instances (scene teardown and tests).
    void Clear();

    SMediaCreators creators;

private:
    int32_t LoadRows(const SMediaEntry* table);
    void CreateInstance(const SMediaEntry& row, int32_t kind, int32_t clampedCount, int32_t& created);

    std::vector<SMediaInstance> instances;
    std::map<std::string, std::vector<void*>> groups;
    const SMediaEntry* lastTable = nullptr;
    void (*progressCallback)(int32_t percent) = nullptr;
    bool loading = false;

    // one-entry lookup caches, keyed by the name's address
    const char* lastGetName = nullptr;
    const char* cachedGetName = nullptr;
    int32_t cachedGetIndex = -1;
    SMediaObject currentObject;
    const char* cachedCountName = nullptr;
    int32_t cachedCount = 0;

    char defaultArchive[512];
    char archivePassword[512];
    char baseFolder[260];
    char resolved[260];
};

extern CMediaLibrary mediaLibrary;

// Installs the real object creation (images, nodes, sounds, text objects) and the archive readers
// of the sound and text classes. The engine run calls it once for the global library.
void InstallMediaCreators(CMediaLibrary& library);
