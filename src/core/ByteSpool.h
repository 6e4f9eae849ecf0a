#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace quindle {

class SpoolFile;

// Bytes that are kept in a temporary file instead of in memory and read back when asked for: for the
// large texts a list carries per entry of which only one is ever read (a location's OpenVPN
// configuration). Made by a ByteSpool, or in memory from plain bytes. Copies share the same bytes.
class SpooledBytes {
public:
    SpooledBytes() = default;
    // Kept in memory, as given.
    SpooledBytes(QByteArray bytes);

    // The bytes; empty when the file can no longer be read.
    QByteArray bytes() const;
    qsizetype size() const { return _size; }
    bool isEmpty() const { return _size == 0; }
    // Whether the bytes are in the file rather than in memory.
    bool isSpooled() const { return bool(_file); }

    friend bool operator==(const SpooledBytes& a, const SpooledBytes& b) { return a.bytes() == b.bytes(); }
    friend bool operator==(const SpooledBytes& a, const QByteArray& b) { return a.bytes() == b; }

private:
    friend class ByteSpool;
    SpooledBytes(std::shared_ptr<SpoolFile> file, qint64 offset, qsizetype size);

    std::shared_ptr<SpoolFile> _file;
    qint64 _offset = 0;
    qsizetype _size = 0;
    QByteArray _inMemory;
};

// Appends bytes to one temporary file in `folder` (the system's temporary folder unless told), made
// on first use and gone once the spool and every value from it are gone, or with the process however
// it ends. On POSIX systems the file has no name from the start, so no cleaner can take it away
// either; on Windows the system deletes it with its last handle, and no other program may open it.
// Where the file cannot be made or written, the bytes stay in memory: nothing is lost.
class ByteSpool {
public:
    explicit ByteSpool(QString folder = {});
    ~ByteSpool();
    ByteSpool(const ByteSpool&) = delete;
    ByteSpool& operator=(const ByteSpool&) = delete;

    SpooledBytes keep(QByteArrayView bytes);

private:
    QString _folder;
    std::shared_ptr<SpoolFile> _file;
    bool _unusable = false;
};

} // namespace quindle
