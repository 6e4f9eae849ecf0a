#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <functional>
#include <optional>

namespace quindle {

struct HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the first header named `name` (case-insensitive), or an empty array.
    QByteArray header(QByteArrayView name) const;
};

// Reads one HTTP/1.x answer from the bytes of a connection as they come. A failure to read is thrown
// as an HttpProtocolFailure (or a FormatFailure for a body over the limit) from feed() or
// connectionClosed(); the reader is of no further use then.
class HttpResponseReader {
public:
    // `bodyExpected` is false for the answer to a HEAD request.
    explicit HttpResponseReader(qint64 maxBodyBytes, bool bodyExpected = true);

    // Consulted once the final head is in, before any of the body is read: false ends the answer
    // there (complete, its body unread), so that an answer nobody wants costs nothing more.
    void setHeadCheck(std::function<bool(const HttpResponse&)> check) { _headCheck = std::move(check); }
    // The body is still read to its end, which tells a whole answer from a cut one, but not kept,
    // so no size limit applies to it.
    void dropBody();

    // Takes the next bytes; true once the answer is complete (later bytes are ignored).
    bool feed(QByteArrayView bytes);
    // The other end closed the connection: true when that completes the answer (a body that runs to
    // the end of the connection), false when the answer was cut off.
    bool connectionClosed();

    bool headRead() const { return _phase > Phase::Head; }
    bool isComplete() const { return _phase == Phase::Done; }
    // The answer so far; whole once isComplete().
    const HttpResponse& response() const { return _response; }

    static constexpr qint64 maxHeadBytes = 64 * 1024;

private:
    enum class Phase { Head, LengthBody, ChunkSize, ChunkData, ChunkDataEnd, Trailer, UntilClose, Done };

    bool readHead();
    void startBody();
    bool readChunked();
    void appendBody(QByteArrayView bytes);
    std::optional<QByteArray> takeLine();

    qint64 _maxBodyBytes;
    bool _bodyExpected;
    bool _keepBody = true;
    std::function<bool(const HttpResponse&)> _headCheck;
    Phase _phase = Phase::Head;
    QByteArray _buffer;
    qint64 _remaining = 0;
    HttpResponse _response;
};

} // namespace quindle
