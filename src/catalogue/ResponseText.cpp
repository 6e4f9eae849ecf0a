#include "ResponseText.h"

#include "core/Failure.h"
#include "core/Http.h"

#include <QStringDecoder>

#include <algorithm>

namespace quindle {

namespace {

QByteArray declaredCharset(const HttpResponse& response)
{
    const QList<QByteArray> parameters = response.header("Content-Type").split(';');
    // Element 0 is the media type, so the search starts at 1. For text/html; Charset="UTF-8" the
    // result is utf-8.
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray parameter = parameters[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().compare("charset", Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // The size check keeps a lone quote, which both starts and ends with a quote, from
        // counting as a quoted value.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // The first charset parameter wins, and lower case lets the later comparisons be exact.
        return value.toLower();
    }
    return {};
}

bool isUtf8(const QByteArray& charset)
{
    return charset.isEmpty() || charset == "utf-8" || charset == "utf8";
}

bool isAscii(const QByteArray& charset)
{
    return charset == "us-ascii" || charset == "ascii";
}

QString decodeWith(const QByteArray& charset, const QByteArray& body)
{
    if (isAscii(charset)) {
        // fromLatin1 would accept bytes above 0x7f without complaint, so they are rejected first.
        // Where char is signed, 0xE9 is negative and would slip past the comparison without the
        // cast.
        if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; }))
            throw FormatFailure(QStringLiteral("The answer is not valid ASCII"));
        return QString::fromLatin1(body);
    }
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    // Qt knows a few encodings by itself and more when built with ICU, so the accepted names can
    // differ between builds.
    if (!decoder.isValid())
        throw FormatFailure(QStringLiteral("Unsupported encoding: %1").arg(QString::fromLatin1(charset)));
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw FormatFailure(QStringLiteral("The answer is not valid %1").arg(QString::fromLatin1(charset)));
    return text;
}

} // namespace

QByteArray utf8Body(const HttpResponse& response)
{
    const QByteArray charset = declaredCharset(response);
    // The JSON reader checks UTF-8 itself; no need to decode and encode again.
    if (isUtf8(charset))
        return response.body;
    return decodeWith(charset, response.body).toUtf8();
}

QString bodyForDiagnostics(const HttpResponse& response)
{
    try {
        return QString::fromUtf8(utf8Body(response));
    } catch (const Failure&) {
        // Invalid bytes become replacement characters here instead of an error.
        return QString::fromUtf8(response.body);
    }
}

} // namespace quindle
