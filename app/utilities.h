#pragma once

#include <QString>
#include <string>

namespace rastrix {

// A file name with each of the characters a Windows file name cannot hold (" * / : < > ? \ |)
// replaced by "_", so that names stay portable. A name of "", "." or ".." would not name a
// folder of its own (it would be the folder itself or its parent): its dots become "_", and
// the empty name becomes "_".
QString SanitizeFileName(const QString& name);

// Waits more than `milliseconds` whole milliseconds of a monotonic clock, handling the window
// system's events meanwhile (at least once, even for 0); it sleeps between events.
void Delay(int milliseconds);

// The name without its extension: everything from the last "." of the last path part on
// ("/" separates path parts). A last part without "." leaves the name unchanged.
QString RemoveFileExt(const QString& name);

// The folder with one "/" at its end (added when missing).
QString WithTrailingSlash(const QString& folder);

// Text for the engine: passwords and file names as the engine's 8-bit strings. Passwords go
// through the Windows-1252 code page, as on the system where most protected files are made.
std::string PasswordBytes(const QString& password);
std::string EnginePath(const QString& path);

}  // namespace rastrix
