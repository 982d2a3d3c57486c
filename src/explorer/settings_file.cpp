#include "explorer/settings_file.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace explorer {

QString settings_path() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) return {};
    return folder + QStringLiteral("/psicloud/psicloud-explorer.conf");
}

QString settings_refusal(const QString& path) {
    // stat() follows a symbolic link to what it names, as QSettings would,
    // and opens nothing: a named pipe or a device is only looked at.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT) return {}; // not there yet: a first start
        return QStringLiteral("cannot be looked at (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    const auto not_regular = [](const char* what) {
        return QStringLiteral("is %1, not a regular file").arg(QLatin1String(what));
    };
    if (S_ISFIFO(st.st_mode)) return not_regular("a named pipe");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return not_regular("a device");
    if (S_ISDIR(st.st_mode)) return not_regular("a folder");
    if (S_ISSOCK(st.st_mode)) return not_regular("a socket");
    if (!S_ISREG(st.st_mode)) return not_regular("something else");
    if (st.st_size > max_settings_bytes)
        return QStringLiteral("is larger than %1 MB, more than settings can be")
            .arg(max_settings_bytes / (1024 * 1024));
    return {};
}

} // namespace explorer
