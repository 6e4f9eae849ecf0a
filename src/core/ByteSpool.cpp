#include "ByteSpool.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryFile>

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace quindle {

// The one open file of a spool; every value made from it holds it open.
class SpoolFile {
public:
#if defined(Q_OS_WIN)
    QFile file;
#else
    QTemporaryFile file;
#endif
};

namespace {

// Opens `spool`'s file in `folder` so that no copy of what it holds outlives the process, however
// the process ends: the texts it keeps (server configurations) are not for the next one to find.
bool openNameless(SpoolFile& spool, const QString& folder)
{
#if defined(Q_OS_WIN)
    // Windows removes the file when its last handle is closed, which the system does for a process
    // that is ended outright too; nobody else may open it meanwhile.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name =
            QStringLiteral("quindle-spool-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        const QString path = QDir::toNativeSeparators(QDir(folder).filePath(name));
        HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return false;
        }
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(handle);
            return false;
        }
        if (spool.file.open(descriptor, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle))
            return true;
        _close(descriptor);
        return false;
    }
    return false;
#else
    spool.file.setFileTemplate(folder + QStringLiteral("/quindle-spool-XXXXXX"));
    if (!spool.file.open())
        return false;
    // The open file stays readable without its name.
    spool.file.setAutoRemove(false);
    QFile::remove(spool.file.fileName());
    return true;
#endif
}

} // namespace

SpooledBytes::SpooledBytes(QByteArray bytes)
    : _size(bytes.size())
    , _inMemory(std::move(bytes))
{
}

SpooledBytes::SpooledBytes(std::shared_ptr<SpoolFile> file, qint64 offset, qsizetype size)
    : _file(std::move(file))
    , _offset(offset)
    , _size(size)
{
}

QByteArray SpooledBytes::bytes() const
{
    if (!_file)
        return _inMemory;
    QFile& file = _file->file;
    if (!file.seek(_offset))
        return {};
    QByteArray bytes = file.read(_size);
    return bytes.size() == _size ? bytes : QByteArray();
}

ByteSpool::ByteSpool(QString folder)
    : _folder(folder.isEmpty() ? QDir::tempPath() : std::move(folder))
{
}

ByteSpool::~ByteSpool() = default;

SpooledBytes ByteSpool::keep(QByteArrayView bytes)
{
    if (bytes.isEmpty() || _unusable)
        return SpooledBytes(bytes.toByteArray());
    if (!_file) {
        auto made = std::make_shared<SpoolFile>();
        if (!openNameless(*made, _folder)) {
            _unusable = true;
            return SpooledBytes(bytes.toByteArray());
        }
        _file = std::move(made);
    }
    QFile& file = _file->file;
    const qint64 offset = file.size();
    if (!file.seek(offset) || file.write(bytes.data(), bytes.size()) != bytes.size()) {
        // Whatever part of it was written is never read.
        return SpooledBytes(bytes.toByteArray());
    }
    return SpooledBytes(_file, offset, bytes.size());
}

} // namespace quindle
