/*
 * Turns a table of media rows into live objects and finds them again by row name. Load walks the
 * rows, KindOf picks a kind from the file name, and CreateInstance makes the object through the
 * functions in creators and appends a record to instances. A creator that is not set leaves its
 * objects empty, so creators and the archive settings belong before the first Load. Get and Count
 * search that same list and remember their last hit, which stays valid because the list only grows
 * until Clear empties it.
 */
#include "media/MediaLibrary.h"

#include "media/EngineFileReader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>

CMediaLibrary mediaLibrary;

namespace
{

// Null text is stored as an empty string. Longer text is cut to size - 1 characters and still
// terminated, and the "%s" format keeps percent signs in the text from being read as format codes.
void CopySetting(char* buffer, size_t size, const char* text)
{
    std::snprintf(buffer, size, "%s", text ? text : "");
}

bool EndsWith(const char* text, const char* suffix)
{
    size_t length = std::strlen(text), suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// The first occurrence of either spelling of a separator.
const char* FindSeparator(const char* text, const char* lower, const char* upper)
{
    const char* found = std::strstr(text, lower);
    return found ? found : std::strstr(text, upper);
}

} // namespace

CMediaLibrary::CMediaLibrary()
{
    // The buffers are read as C strings even when no setter has run, so they must start out
    // terminated.
    defaultArchive[0] = archivePassword[0] = baseFolder[0] = resolved[0] = '\0';
}

CMediaLibrary::~CMediaLibrary()
{
    // Objects of other engine services may already be gone at process end; the operating system
    // takes their memory back, so the library only forgets them here.
    instances.clear();
}

void CMediaLibrary::SetDefaultArchive(const char* name)
{
    CopySetting(defaultArchive, sizeof(defaultArchive), name);
}
void CMediaLibrary::SetArchivePassword(const char* password)
{
    CopySetting(archivePassword, sizeof(archivePassword), password);
}
void CMediaLibrary::SetBaseFolder(const char* folder)
{
    CopySetting(baseFolder, sizeof(baseFolder), folder);
}

// The prefix test ignores case and keeps the folder from being added twice: with base "data",
// "a.png" becomes "data/a.png" while "Data/a.png" comes back unchanged.
std::string CMediaLibrary::UnderBaseFolder(const char* name) const
{
    size_t baseLength = std::strlen(baseFolder);
    if (baseLength == 0 || strncasecmp(name, baseFolder, baseLength) == 0)
        return name;
    return std::string(baseFolder) + "/" + name;
}

int32_t CMediaLibrary::KindOf(const char* fileName)
{
    if (!fileName || !*fileName)
        return MEDIA_NONE;
    // Tested before the last dot is looked up, because the part after "::" may hold a dot of its
    // own: "a.ttf::b.c" would otherwise be judged by ".c" and end as MEDIA_OTHER.
    if (std::strstr(fileName, ".ttf::") || std::strstr(fileName, ".TTF::"))
        return MEDIA_TEXT;
    const char* dot = std::strrchr(fileName, '.');
    if (!dot)
        return MEDIA_NONE;
    static const struct
    {
        int32_t kind;
        // Slots without a suffix are null, so the search must test the pointer before it calls
        // strlen.
        const char* suffixes[10];
    } kinds[] = {
        {MEDIA_IMAGE, {".image", ".jpg", ".tga", ".png", ".tiff", ".tif", ".gif", ".emf", ".bmp"}},
        {MEDIA_MODEL, {".model", ".3ds", ".mesh", ".x", ".obj", ".md2", ".bsp"}},
        {MEDIA_RECTANGLE3D, {".rectangle3d"}},
        {MEDIA_SOUND, {".audio", ".wav", ".mp3"}},
        {MEDIA_VIDEO, {".video", ".m1v", ".m2v", ".mpg", ".mpeg", ".avi"}},
        {MEDIA_TEXT, {".ttf", ".bitmaptext2d"}},
    };
    // compared over the length of the listed suffix only, so ".x" also takes ".xyz"
    for (const auto& entry : kinds)
        for (const char* suffix : entry.suffixes)
            if (suffix && strncasecmp(dot, suffix, std::strlen(suffix)) == 0)
                return entry.kind;
    return MEDIA_OTHER;
}

// Tries a loose file, then an archive named inside the request, then the default archive. The
// result points into the member buffer, which the next call overwrites, and each outcome also
// switches the file reader's archive. A caller must therefore finish with one name before
// resolving another.
const char* CMediaLibrary::ResolveForLoad(const char* resourceName)
{
    const char* name = resourceName ? resourceName : "";
    std::string path = UnderBaseFolder(name);
    // The file is opened only to learn whether it is readable; a loose file wins over an archive
    // member of the same name.
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        std::fclose(file);
        CReadFile_SetRARArchiveFilenameAndPassword("", "");
        CopySetting(resolved, sizeof(resolved), path.c_str());
        return resolved;
    }
    if (const char* separator = FindSeparator(name, ".qpk::", ".QPK::"))
    {
        // With base "data", "art.qpk::ui/a.png" splits into archive "data/art.qpk" (+ 4 keeps
        // ".qpk") and member "ui/a.png" (+ 6 also skips "::"). The member name gets no base
        // folder.
        std::string archive(name, separator + 4);
        archive = UnderBaseFolder(archive.c_str());
        CReadFile_SetRARArchiveFilenameAndPassword(archive.c_str(), archivePassword);
        CopySetting(resolved, sizeof(resolved), separator + 6);
        return resolved;
    }
    // The last resort is not checked: the name is returned as requested, whether or not the
    // archive holds it.
    CReadFile_SetRARArchiveFilenameAndPassword(defaultArchive, archivePassword);
    CopySetting(resolved, sizeof(resolved), name);
    return resolved;
}

// Returns -1 for a null table, which differs from 0 for a table that created nothing.
int32_t CMediaLibrary::Load(const SMediaEntry* table, bool threaded)
{
    if (!table)
        return -1;
    // The game loads its table on the game thread. A threaded request loads on the calling thread
    // as well: a loader thread would make textures and grow the instance list while the game
    // looks objects up, and would switch the engine file reader's archive under the game's feet.
    (void)threaded;
    return LoadRows(table);
}

// The table ends at the first row with a null or empty name. Rows are added to what earlier loads
// made; nothing is cleared here.
int32_t CMediaLibrary::LoadRows(const SMediaEntry* table)
{
    lastTable = table;
    int32_t total = 0;
    for (const SMediaEntry* row = table; row->name && row->name[0]; ++row)
        total += row->count < 1 ? 1 : row->count;
    loading = true;
    int32_t created = 0;
    for (const SMediaEntry* row = table; row->name && row->name[0]; ++row)
    {
        // Reported once per row, before its copies are made: rows with counts 1 and 3 give 0, then
        // 25, then the final 100. Models that fail are not counted, so the figure can lag until
        // that last call.
        if (progressCallback)
            progressCallback(total > 0 ? static_cast<int32_t>(double(created) / double(total) * 100.0) : 0);
        int32_t kind = KindOf(row->file);
        int32_t clamped = row->count < 1 ? 1 : row->count;
        for (int32_t i = 0; i < clamped; ++i)
        {
            CreateInstance(*row, kind, clamped, created);
            std::this_thread::yield();
        }
    }
    if (progressCallback)
        progressCallback(100);
    loading = false;
    return created;
}

void CMediaLibrary::CreateInstance(const SMediaEntry& row, int32_t kind, int32_t clampedCount,
                                   int32_t& created)
{
    // Only the pointer to the row name is kept, so the table's strings must outlive the instances.
    SMediaInstance instance{row.name, row.file, kind, SMediaObject(), clampedCount};
    const char* file = row.file ? row.file : "";
    bool counts = true;
    switch (kind)
    {
        case MEDIA_IMAGE:
            if (creators.createImage)
                instance.object.image = creators.createImage(file, archivePassword);
            // Copies of one row are separate images that start at the same position and layer.
            if (instance.object.image && creators.placeImage)
                creators.placeImage(instance.object.image, row.x, row.y, row.layer);
            break;
        case MEDIA_MODEL:
            if (creators.createModel)
                instance.object.node = creators.createModel(file);
            if (instance.object.node && creators.hideNode)
                creators.hideNode(instance.object.node);
            // a model that does not load is not counted
            counts = instance.object.node != nullptr;
            break;
        case MEDIA_RECTANGLE3D:
        {
            // "card glow.tga.rectangle3d" names the picture "card glow.tga", always lower case
            std::string picture = file;
            for (char& c : picture)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Lower-casing comes first so that this search finds the suffix however the table
            // spells it.
            picture = picture.substr(0, picture.find(".rectangle3d"));
            if (creators.createRectangle)
                instance.object.node = creators.createRectangle(picture.c_str());
            if (instance.object.node && creators.hideNode)
                creators.hideNode(instance.object.node);
            break;
        }
        case MEDIA_SOUND:
            if (creators.createSound)
            {
                if (EndsWith(file, ".audio"))
                {
                    // Six is the length of ".audio": "click.audio" gives "click", tried as
                    // "click.wav" and, if that yields no sound, as "click.mp3".
                    std::string stem(file, std::strlen(file) - 6);
                    instance.object.sound = creators.createSound((stem + ".wav").c_str());
                    if (!instance.object.sound)
                        instance.object.sound = creators.createSound((stem + ".mp3").c_str());
                }
                else
                    instance.object.sound = creators.createSound(file);
            }
            break;
        case MEDIA_VIDEO:
            // this game plays no clips: the kind is kept only when an object exists
            instance.kind = MEDIA_OTHER;
            break;
        case MEDIA_TEXT:
            if (EndsWith(file, ".text2d"))
            {
                if (creators.createImage)
                    instance.object.image = creators.createImage(".image", archivePassword);
            }
            else if (EndsWith(file, ".bitmaptext2d"))
            {
                std::string name(file, std::strlen(file) - std::strlen(".bitmaptext2d"));
                // The last "::" is the divider, so the first part may itself name an archive
                // member: "a.qpk::b.png::xy" splits into "a.qpk::b.png" and "xy".
                size_t split = name.rfind("::");
                if (split != std::string::npos && split != 0 && creators.createBitmapText)
                    instance.object.text = creators.createBitmapText(name.substr(0, split).c_str(),
                                                                     name.substr(split + 2).c_str());
            }
            else if (creators.createText)
                instance.object.text = creators.createText(file, 32);
            break;
        default:
            instance.kind = MEDIA_OTHER;
            break;
    }

    void* object = instance.object.image   ? static_cast<void*>(instance.object.image)
                   : instance.object.node  ? static_cast<void*>(instance.object.node)
                   : instance.object.sound ? static_cast<void*>(instance.object.sound)
                                           : static_cast<void*>(instance.object.text);
    // Stored even when creation failed, so that the indices given to Get still match the copies of
    // the row.
    instances.push_back(instance);
    if (object)
        for (const char* group : row.groups)
        {
            if (!group || !group[0])
                break;
            // Groups hold untyped pointers they do not own; a reader must cast back to the exact
            // type that was stored.
            groups[group].push_back(object);
        }
    if (counts)
        ++created;
}

// An empty name repeats the last name found, and a negative index returns the current object. A
// failed search returns an empty object and leaves the current one alone.
SMediaObject CMediaLibrary::Get(const char* name, int32_t index)
{
    if (!name || !name[0])
    {
        if (!lastGetName)
            return currentObject;
        name = lastGetName;
    }
    if (index < 0)
        return currentObject;
    // Compares addresses, not text, so a caller must not reuse one buffer for different names.
    // Equal text at another address just repeats the search.
    if (name == cachedGetName && index == cachedGetIndex)
        return currentObject;
    int32_t remaining = index;
    for (const SMediaInstance& instance : instances)
    {
        if (std::strcmp(instance.rowName, name) != 0)
            continue;
        // Index 2 passes over two matches and stops at the third.
        if (remaining-- == 0)
        {
            cachedGetName = name;
            cachedGetIndex = index;
            currentObject = instance.object;
            lastGetName = name;
            return currentObject;
        }
    }
    return SMediaObject();
}

// Gives the count of the first row with this name, at least 1, including copies that failed to
// load. Misses are not remembered, so a name loaded later is found.
int32_t CMediaLibrary::Count(const char* name)
{
    if (!name)
        return 0;
    if (name == cachedCountName)
        return cachedCount;
    for (const SMediaInstance& instance : instances)
    {
        if (std::strcmp(instance.rowName, name) == 0)
        {
            cachedCountName = name;
            cachedCount = instance.count;
            return cachedCount;
        }
    }
    return 0;
}

const std::vector<void*>* CMediaLibrary::Group(const std::string& name) const
{
    auto found = groups.find(name);
    return found == groups.end() ? nullptr : &found->second;
}

// Destroys the objects, which the destructor does not do. Groups, the current object and the
// remembered names must go too, or later lookups would hand out destroyed objects.
void CMediaLibrary::Clear()
{
    for (SMediaInstance& instance : instances)
        if (creators.destroy && !instance.object.Empty())
            creators.destroy(instance.object);
    instances.clear();
    groups.clear();
    lastGetName = cachedGetName = cachedCountName = nullptr;
    cachedGetIndex = -1;
    cachedCount = 0;
    currentObject = SMediaObject();
}
