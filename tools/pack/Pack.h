// tidewick-pack's commands: "build", "list" and "extract" of RAR media archives (PackArchive.cpp)
// and "texpack" of texture packs (PackTexture.cpp). main.cpp parses the command line and dispatches.
#pragma once

#include <string>
#include <vector>

// The words after the command name, with "--password-file FILE" and "--picture NAME" taken out.
struct SPackArguments
{
    std::vector<std::string> positional; // in order
    std::string passwordFile;            // empty when not given
    std::string pictureName;             // texpack: the atlas picture's file name
};

// Each returns the process exit code: 0 done, 1 failed (a message on stderr), 2 bad usage.
int PackBuild(const SPackArguments& arguments);
int PackList(const SPackArguments& arguments);
int PackExtract(const SPackArguments& arguments);
int PackTexture(const SPackArguments& arguments);

// Reads the password: the file's first line without its line end. False with a message when the
// file cannot be read or the password is empty.
bool ReadPasswordFile(const std::string& path, std::string& password);

// Prints "tidewick-pack: " and the message to stderr.
void PackError(const char* format, ...) __attribute__((format(printf, 1, 2)));
