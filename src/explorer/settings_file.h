#pragma once
// Where psicloud-explorer remembers its last state, view and window, and
// whether that file may be read. QSettings opens the file it is given and
// reads it to the end before anything else happens: a named pipe there would
// hold the window before it shows, a device or a file of gigabytes would be
// read on and on. So the file is looked at first, without opening it, and
// only a regular file of a size that settings can have is read or written.

#include <QString>
#include <cstdint>

namespace explorer {

// The largest settings file read. A real one is a few kilobytes, and a
// remembered state is long only when it was typed so; a larger file was not
// written by the explorer.
inline constexpr std::int64_t max_settings_bytes = 16 * 1024 * 1024;

// $XDG_CONFIG_HOME/psicloud/psicloud-explorer.conf (~/.config/... when it is
// not set): the file QSettings("psicloud", "psicloud-explorer") names, so
// that the settings of earlier versions are found. Empty when there is no
// home to keep it in.
QString settings_path();

// Why the settings file at `path` may be neither read nor written, as the end
// of a sentence ("is a named pipe, not a regular file"); empty when it may:
// a regular file of at most max_settings_bytes, or no file yet. Looks at the
// file without opening it, so that nothing waits on it.
QString settings_refusal(const QString& path);

} // namespace explorer
