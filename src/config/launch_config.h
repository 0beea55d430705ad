// The launch configuration: the lines of the archive comment appended to the
// executable and of an optional text file beside it, the lookups over them,
// and what the launch builds from them (the class path, the path of the
// Java runtime's VM library).
//
// A configuration line reads: optional spaces, the key (ASCII letters in
// any case, no boundary after it), optional spaces, an optional "=",
// optional spaces, the value to the end of the line. Lines end at CR, LF,
// CR LF or LF CR. The external file's lines come first, so for keys looked
// up over the whole text they win; comment-only keys skip them.
//
// Nothing here fails as a whole or reports anything: a missing source, key,
// variable or file yields the empty text and the caller decides.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "base/text_list.h"

// The executable's folder, with its trailing separator (empty when the path
// holds none), and the current directory at the time the configuration was
// built, with a trailing separator. Set by the CLaunchConfig constructor;
// empty before it runs.
extern CText applicationHome;
extern CText startupDirectory;

// Receives each value of a key during CLaunchConfig::ForEachValue; `value`
// is valid only during the call.
typedef void (*ConfigValueCallback)(void* context, const char* value);

class CLaunchConfig : public CText {
 public:
  // Reads the external file beside `exePath` and the archive comment of the
  // file at `exePath`, which also becomes the executable path of this
  // configuration; sets applicationHome and startupDirectory. The launcher
  // passes the running executable's own path.
  explicit CLaunchConfig(const char* exePath);
  // The same for the running executable (platform::ExecutablePath()).
  CLaunchConfig();
  CLaunchConfig(const CLaunchConfig&) = delete;
  CLaunchConfig& operator=(const CLaunchConfig&) = delete;

  // The value of the first line of `key`; empty when no line matches. With
  // commentOnly the external file's lines are not looked at.
  CText GetValue(const CText& key, bool commentOnly) const;
  // Calls `callback(context, value)` for every line of `key`, in text order.
  void ForEachValue(const CText& key, ConfigValueCallback callback, void* context, bool commentOnly) const;

  // ExpandVariables of the `forcecwd` value.
  CText GetForcedDirectory() const;
  CText GetApplicationHome() const { return applicationHome; }
  CText GetExecutablePath() const { return m_exePath; }

  // The class path value: the executable, the `classpath` entries, the
  // CLASSPATH and CLASS_PATH variables and the archives found under the
  // `libs` folders, joined by the platform's list separator.
  CText BuildClassPath() const;

  // The full path of the Java runtime's VM library found by the sources
  // that `jre_order` names (default "csie"); empty when none yields one.
  // A library for another machine than the launcher's is passed over; when
  // nothing is found, *otherMachineOnly (if given) says whether one was.
  CText FindJvmLibrary(bool* otherMachineOnly = nullptr) const;

  // How many bytes at the start of the text came from the external file,
  // the CR LF added after it included; the archive comment starts here.
  int32_t GetExternalLength() const { return m_externalLength; }

 private:
  // The scan behind GetValue (callback null: returns the first value) and
  // ForEachValue (returns the empty text).
  CText Scan(const CText& key, bool commentOnly, ConfigValueCallback callback, void* context) const;

  int32_t m_externalLength;
  CText m_exePath;
};

// The configuration the launch reads; set by the program entry for the
// duration of the launch, null otherwise.
extern CLaunchConfig* g_config;

// The archive comment of the file at `path`: every byte after the fixed
// 22 bytes of the last end-of-central-directory signature found in the
// file's last 51,222 bytes, to the end of the file (the record's own
// comment length is not consulted). Empty when the file cannot be mapped,
// is shorter than 22 bytes or holds no signature there. The text may hold
// zero bytes; GetLength() counts them.
class CArchiveComment : public CText {
 public:
  explicit CArchiveComment(const char* path);
  // The comment of the running executable.
  CArchiveComment();
};

// Hands out the lines of a zero-terminated text that it does not own. The
// inherited data pointer is the cursor; the length stays 0.
class CLineReader : public CTextRef {
 public:
  explicit CLineReader(const char* text);

  // True with the next line, without its line end, in *line and the cursor
  // past the line end; false, *line untouched, at the end of the text.
  [[nodiscard]] bool NextLine(CText* line);
};

// A ConfigValueCallback for a CTextList context: adds ExpandVariables of the
// value as one entry.
void CollectValue(void* context, const char* value);

// Replaces each %NAME% whose variable is set by the variable's value, in one
// pass; a reference to an unset variable stays as written, and its closing
// "%" is then tried as the opening of the next reference.
CText ExpandVariables(const CText& text);

// An absolute path (leading slash or backslash, or a drive letter's ":" as
// second character) unchanged; otherwise applicationHome + path when that
// exists, else startupDirectory + path when that exists, else
// applicationHome + path. Nothing is normalised.
CText ResolvePath(const CText& path);

// True when a directory search for `path` finds an entry, file or folder
// (a pattern with "*" or "?" exists when anything matches it).
bool FileExists(const char* path);

// A ConfigValueCallback for a CText context: appends the list separator and
// the resolved, expanded form of every non-empty ";"-separated piece.
void AddClassPathEntries(void* context, const char* value);

// Appends the list separator and the path of every ".jar" and ".zip" file
// (suffix in any case) in `folder` and its sub-folders to *out, each
// sub-folder's files at the place where the folder was met, in the
// platform's listing order. A folder reached again through a link within
// the same scan is skipped.
void ScanArchives(const char* folder, CText* out);

// Source "i", and first of source "s": the RuntimeLib of the CurrentVersion sub-key of
// `keyPath` below HKEY_LOCAL_MACHINE, when that file exists; else empty
// (always empty where there is no registry).
CText FindInRegistry(const CText& keyPath);

// Source "e": the VM library under JRE_HOME, else under JAVA_HOME, searched
// in the runtime sub-folders of the platform; empty when neither yields one.
CText FindInEnvironment();

// The VM library under one runtime home, searched in the platform's runtime
// sub-folders and one level below each; empty when none holds it.
CText FindInRuntimeHome(const CText& home);
