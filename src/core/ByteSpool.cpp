#include "ByteSpool.h"

#include <QDir>
#include <QTemporaryFile>

namespace quindle {

// The one open file of a spool; every value made from it holds it open.
class SpoolFile {
public:
    QTemporaryFile file;
};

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
        made->file.setFileTemplate(_folder + QStringLiteral("/quindle-spool-XXXXXX"));
        if (!made->file.open()) {
            _unusable = true;
            return SpooledBytes(bytes.toByteArray());
        }
#if !defined(Q_OS_WIN)
        // The open file stays readable without its name.
        made->file.setAutoRemove(false);
        QFile::remove(made->file.fileName());
#endif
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
