#include "HttpResponseReader.h"

#include "Failure.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <limits>

namespace quindle {

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

bool isDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

[[noreturn]] void malformed(const char* what)
{
    throw HttpProtocolFailure(QStringLiteral("The server's answer is malformed (%1)").arg(QLatin1String(what)));
}

// Whether a header's comma-separated list ends in `token`, as "Transfer-Encoding: gzip, chunked" does.
bool listEndsWith(QByteArrayView list, QByteArrayView token)
{
    const qsizetype comma = list.lastIndexOf(',');
    return list.sliced(comma + 1).trimmed().compare(token, Qt::CaseInsensitive) == 0;
}

// Where the head's empty line ends, or -1 while there is none yet. Lines end in CRLF or a bare LF.
qsizetype headEnd(const QByteArray& buffer)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype end = buffer.indexOf('\n', start);
        if (end < 0)
            return -1;
        if (end == start || (end == start + 1 && buffer.at(start) == '\r'))
            return end + 1;
        start = end + 1;
    }
}

} // namespace

HttpResponseReader::HttpResponseReader(qint64 maxBodyBytes, bool bodyExpected)
    : _maxBodyBytes(maxBodyBytes)
    , _bodyExpected(bodyExpected)
{
}

void HttpResponseReader::dropBody()
{
    _keepBody = false;
    _maxBodyBytes = std::numeric_limits<qint64>::max();
}

bool HttpResponseReader::feed(QByteArrayView bytes)
{
    if (_phase == Phase::Done)
        return true;
    if (_phase == Phase::LengthBody || _phase == Phase::UntilClose) {
        // The body goes straight through, without a copy in the buffer.
        const qsizetype taken =
            _phase == Phase::LengthBody ? qsizetype(qMin<qint64>(_remaining, bytes.size())) : bytes.size();
        appendBody(bytes.first(taken));
        if (_phase == Phase::LengthBody) {
            _remaining -= taken;
            if (_remaining == 0)
                _phase = Phase::Done;
        }
        return _phase == Phase::Done;
    }
    _buffer.append(bytes.data(), bytes.size());
    while (_phase == Phase::Head) {
        if (!readHead())
            return false;
    }
    if (_phase == Phase::LengthBody || _phase == Phase::UntilClose) {
        const QByteArray rest = std::exchange(_buffer, QByteArray());
        return feed(rest);
    }
    if (_phase != Phase::Done && !readChunked())
        return false;
    return _phase == Phase::Done;
}

bool HttpResponseReader::connectionClosed()
{
    if (_phase == Phase::UntilClose)
        _phase = Phase::Done;
    return _phase == Phase::Done;
}

// A line ending in CRLF (a bare LF is taken too), without its end; nothing while it is incomplete.
std::optional<QByteArray> HttpResponseReader::takeLine()
{
    const qsizetype end = _buffer.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = _buffer.left(end);
    _buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// One head, status line and headers; false while it is incomplete. An interim answer (1xx) is read
// and forgotten, and the next head is read in its place.
bool HttpResponseReader::readHead()
{
    const qsizetype end = headEnd(_buffer);
    if (end < 0 ? _buffer.size() > maxHeadBytes : end > maxHeadBytes)
        malformed("its head is too large");
    if (end < 0)
        return false;
    const std::optional<QByteArray> statusLine = takeLine();
    const QList<QByteArray> parts = statusLine->split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/1.") || parts[0].size() != 8 || !isDigits(parts[0].mid(7)) ||
        parts[1].size() != 3 || !isDigits(parts[1]))
        malformed("no status line");
    HttpResponse response;
    response.status = parts[1].toInt();
    while (true) {
        const std::optional<QByteArray> line = takeLine();
        if (!line)
            malformed("its head ends early");
        if (line->isEmpty())
            break;
        const qsizetype colon = line->indexOf(':');
        if (colon <= 0 || line->front() == ' ' || line->front() == '\t')
            malformed("a header line");
        response.headers.append({line->left(colon), line->mid(colon + 1).trimmed()});
    }
    if (response.status < 100)
        malformed("no status");
    if (response.status < 200)
        return true;
    _response = std::move(response);
    if (_headCheck && !_headCheck(_response)) {
        _phase = Phase::Done;
        return true;
    }
    startBody();
    return true;
}

void HttpResponseReader::startBody()
{
    const int status = _response.status;
    if (!_bodyExpected || status == 204 || status == 304) {
        _phase = Phase::Done;
        return;
    }
    const QByteArray coding = _response.header("Transfer-Encoding");
    if (!coding.isEmpty()) {
        // A length beside a coding is ignored, as it must be; a body coded otherwise than chunked last
        // runs to the end of the connection.
        _phase = listEndsWith(coding, "chunked") ? Phase::ChunkSize : Phase::UntilClose;
        return;
    }
    std::optional<qint64> length;
    for (const auto& [name, value] : _response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        if (!isDigits(value) || value.size() > 18 || (length && *length != value.toLongLong()))
            malformed("its length");
        length = value.toLongLong();
    }
    if (!length) {
        _phase = Phase::UntilClose;
        return;
    }
    if (*length > _maxBodyBytes)
        throw FormatFailure(QStringLiteral("The answer is too large"));
    _remaining = *length;
    // Sized once: grown by doubling as the bytes come, a large answer would take up to twice its size,
    // copied over again at every step.
    if (_keepBody)
        _response.body.reserve(qsizetype(_remaining));
    _phase = _remaining == 0 ? Phase::Done : Phase::LengthBody;
}

bool HttpResponseReader::readChunked()
{
    while (_phase != Phase::Done) {
        switch (_phase) {
        case Phase::ChunkSize: {
            const std::optional<QByteArray> line = takeLine();
            if (!line) {
                // Hex digits and an extension: a size line this long is no size line.
                if (_buffer.size() > 4096)
                    malformed("a chunk size");
                return false;
            }
            const qsizetype extension = line->indexOf(';');
            const QByteArray size = line->left(extension < 0 ? line->size() : extension).trimmed();
            const bool hex = !size.isEmpty() && size.size() <= 15 &&
                             std::all_of(size.begin(), size.end(), [](char c) { return std::isxdigit(uchar(c)); });
            if (!hex)
                malformed("a chunk size");
            _remaining = size.toLongLong(nullptr, 16);
            if (_remaining > _maxBodyBytes - _response.body.size())
                throw FormatFailure(QStringLiteral("The answer is too large"));
            _phase = _remaining == 0 ? Phase::Trailer : Phase::ChunkData;
            break;
        }
        case Phase::ChunkData: {
            if (_buffer.isEmpty())
                return false;
            const qsizetype taken = qsizetype(qMin<qint64>(_remaining, _buffer.size()));
            appendBody(QByteArrayView(_buffer).first(taken));
            _buffer.remove(0, taken);
            _remaining -= taken;
            if (_remaining == 0)
                _phase = Phase::ChunkDataEnd;
            break;
        }
        case Phase::ChunkDataEnd: {
            const std::optional<QByteArray> line = takeLine();
            if (!line && _buffer.size() > 1)
                malformed("a chunk's end");
            if (!line)
                return false;
            if (!line->isEmpty())
                malformed("a chunk's end");
            _phase = Phase::ChunkSize;
            break;
        }
        case Phase::Trailer: {
            const std::optional<QByteArray> line = takeLine();
            if (!line) {
                if (_buffer.size() > maxHeadBytes)
                    malformed("its trailer is too large");
                return false;
            }
            if (line->isEmpty())
                _phase = Phase::Done;
            break;
        }
        default:
            return _phase == Phase::Done;
        }
    }
    return true;
}

void HttpResponseReader::appendBody(QByteArrayView bytes)
{
    if (_response.body.size() + bytes.size() > _maxBodyBytes)
        throw FormatFailure(QStringLiteral("The answer is too large"));
    if (_keepBody)
        _response.body.append(bytes.data(), bytes.size());
}

} // namespace quindle
