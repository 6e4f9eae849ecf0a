// The reader of the backend's answers over any bytes a server could send: it never fails otherwise
// than with the HTTP failures, keeps a body within its limit, and reads the same answer however the
// bytes are cut into pieces by the network.

#include "FuzzTarget.h"
#include "core/Failure.h"
#include "core/Http.h"

using namespace quindle;

namespace {

struct Outcome {
    bool complete = false;
    QString failure;
    HttpResponse response;
};

constexpr qint64 limit = 4096;

Outcome read(QByteArrayView bytes, qsizetype piece, bool bodyExpected)
{
    Outcome outcome;
    HttpResponseReader reader(limit, bodyExpected);
    try {
        for (qsizetype at = 0; at < bytes.size() && !outcome.complete; at += piece)
            outcome.complete = reader.feed(bytes.sliced(at, qMin(piece, bytes.size() - at)));
        if (!outcome.complete)
            outcome.complete = reader.connectionClosed();
    } catch (const HttpProtocolFailure& failure) {
        outcome.failure = QStringLiteral("protocol");
    } catch (const FormatFailure& failure) {
        outcome.failure = QStringLiteral("format");
    }
    outcome.response = reader.response();
    return outcome;
}

} // namespace

QUINDLE_FUZZ_TARGET(http_response)
{
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] % 16 + 1;
    const bool bodyExpected = data[0] < 0xF0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const Outcome whole = read(bytes, qMax<qsizetype>(bytes.size(), 1), bodyExpected);
    const Outcome pieces = read(bytes, piece, bodyExpected);
    FUZZ_CHECK(whole.failure == pieces.failure);
    FUZZ_CHECK(whole.complete == pieces.complete);
    if (whole.complete) {
        FUZZ_CHECK(whole.response.status >= 200 && whole.response.status <= 999);
        FUZZ_CHECK(whole.response.body.size() <= limit);
        FUZZ_CHECK(whole.response.body == pieces.response.body);
        FUZZ_CHECK(whole.response.headers == pieces.response.headers);
    }
    return 0;
}
