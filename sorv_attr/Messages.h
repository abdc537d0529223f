#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "platform/Errors.h"

class AttrFile;

// The command's messages on standard error: "sorv_attr: PATH: TEXT" for what failed on a path,
// "sorv_attr: TEXT" for a usage error. Control bytes of paths and names show as '?' when
// standard error is a terminal.
namespace sorv::attrtool {

/// Appends "sorv_attr: PATH: TEXT" and a newline. May throw std::bad_alloc.
void appendPathError(std::string* out, const std::string& path, const char* text);

/// Appends "sorv_attr: PATH: NAME: TEXT" and a newline. May throw std::bad_alloc.
void appendAttrError(std::string* out, const std::string& path, const std::string& name,
                     const char* text);

/// Writes the text to standard error at once, after everything standard output holds so far.
void printErrors(std::string_view text);

/// Prints "sorv_attr: PATH: TEXT".
void reportPathError(const std::string& path, const char* text);

/// Prints "sorv_attr: PATH: TEXT" with the message of the error.
void reportPathError(const std::string& path, std::error_code error);

/// Prints "sorv_attr: PATH: NAME: TEXT" with the message of the error.
void reportAttrError(const std::string& path, const std::string& name, std::error_code error);

/// Prints "sorv_attr: PATH: NAME: TEXT".
void reportAttrError(const std::string& path, const std::string& name, const char* text);

/// Prints "sorv_attr: TEXT" and, when command is not null, a line that points to its help.
void reportUsage(const std::string& text, const char* command);

/// Prints "sorv_attr: PATH: NAME: TEXT" with the message of the error, and, for an error that
/// a symbolic link gives where its target would not (operation_not_permitted,
/// no_message_available), " (a symbolic link: -L follows it)".
void reportAttrError(const std::string& path, const std::string& name, std::error_code error,
                     bool isLink);

/// The same for a status of the library.
void reportAttrError(const std::string& path, const std::string& name, status_t status,
                     bool isLink);

/// Appends "sorv_attr: PATH: TEXT" with the message of the error to into, or prints it when
/// into is null. May throw std::bad_alloc.
void tellPathError(std::string* into, const std::string& path, std::error_code error);

/// Appends "sorv_attr: PATH: TEXT" to into, or prints it when into is null. May throw
/// std::bad_alloc.
void tellPathError(std::string* into, const std::string& path, const char* text);

/// Appends what reportAttrError with isLink prints to into, or prints it when into is null. May
/// throw std::bad_alloc.
void tellAttrError(std::string* into, const std::string& path, const std::string& name,
                   std::error_code error, bool isLink);

/// Prints getfattr's notice that a dump leaves out the leading '/' of its paths, which it prints
/// once, when it first does.
void printStrippedRootNotice();

/// Whether the file could not be set up (AttrFile's status); reports why, as the kernel told it,
/// when it could not.
bool reportUnopened(const std::string& path, const AttrFile& file);

/// The same, told to into as tellPathError does.
bool tellUnopened(std::string* into, const std::string& path, const AttrFile& file);

}  // namespace sorv::attrtool
