#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace quindle::fuzz {

// Takes typed values off the front of a fuzz input; once it is used up every value is empty or zero.
// Texts end at a NUL byte; one in four is read as UTF-16, so that it may hold lone surrogates.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : _data(data)
        , _size(size)
    {
    }

    bool flag() { return byte() & 1; }

    int integer()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        int result;
        std::memcpy(&result, &value, sizeof result);
        return result;
    }

    QString text()
    {
        const bool wide = (byte() & 3) == 0;
        const std::uint8_t* start = _data;
        const void* end = std::memchr(_data, 0, _size);
        const std::size_t length = end ? std::size_t(static_cast<const std::uint8_t*>(end) - _data) : _size;
        _data += length;
        _size -= length;
        if (_size > 0) {
            ++_data;
            --_size;
        }
        if (wide) {
            QString text(qsizetype(length / 2), Qt::Uninitialized);
            std::memcpy(text.data(), start, (length / 2) * 2);
            return text;
        }
        return QString::fromUtf8(reinterpret_cast<const char*>(start), qsizetype(length));
    }

    std::optional<QString> optionalText()
    {
        if (!flag())
            return std::nullopt;
        return text();
    }

    // What is left, all of it.
    QByteArray rest()
    {
        const QByteArray all(reinterpret_cast<const char*>(_data), qsizetype(_size));
        _data += _size;
        _size = 0;
        return all;
    }

private:
    std::uint8_t byte()
    {
        if (_size == 0)
            return 0;
        --_size;
        return *_data++;
    }

    const std::uint8_t* _data;
    std::size_t _size;
};

} // namespace quindle::fuzz
