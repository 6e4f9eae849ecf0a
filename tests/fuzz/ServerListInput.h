#pragma once

#include "core/Http.h"

#include <cstddef>
#include <cstdint>

namespace quindle::fuzz {

// An answer of the server API as a fuzz input: the first line is its Content-Type, the rest its body.
inline HttpResponse listAnswer(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = bytes.indexOf('\n');
    HttpResponse response;
    response.status = 200;
    if (end >= 0)
        response.headers = {{QByteArrayLiteral("Content-Type"), bytes.left(end)}};
    response.body = end >= 0 ? bytes.mid(end + 1) : bytes;
    return response;
}

} // namespace quindle::fuzz
