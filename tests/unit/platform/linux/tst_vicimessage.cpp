/*
 * Holds the encoder and decoder of VICI messages and packets to exact byte sequences. Tables pair
 * a message or packet with its bytes: encoding must produce those bytes, and decoding them must
 * give the same content back. Other tables hold input that has to be refused, which shows as an
 * empty result. Expected bytes are kept as QByteArray while the tested functions work on
 * std::string, so two helpers convert between them by length.
 */
#include "platform/linux/ViciMessage.h"

#include <QTest>

using namespace quindle::vici;

// Data tables store their cells by meta-type, which is how addColumn and QFETCH can carry a
// Message.
Q_DECLARE_METATYPE(quindle::vici::Message)

namespace {

// The size is passed along because encoded text contains zero bytes; building from the pointer
// alone would stop at the first one.
QByteArray bytesOf(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string textOf(const QByteArray& bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The protocol's own example: a key, a section holding a sub-section and a list.
const char documentedExample[] = "\x03\x04key1\x00\x06value1"
                                 "\x01\x08section1"
                                 "\x01\x0bsub-section"
                                 "\x03\x04key2\x00\x06value2"
                                 "\x02"
                                 "\x04\x05list1"
                                 "\x05\x00\x05item1"
                                 "\x05\x00\x05item2"
                                 "\x06"
                                 "\x02";

// Call order is element order in the bytes: key1 precedes section1, and sub-section is closed
// before list1 starts. Swapping two calls would break the byte comparison.
Message documentedMessage()
{
    return Message()
        .set("key1", "value1")
        .setSection(
            "section1",
            Message().setSection("sub-section", Message().set("key2", "value2")).setList("list1", {"item1", "item2"}));
}

} // namespace

class ViciMessageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesAndDecodesByTable_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << Message() << QByteArray();
        // The array's size counts the literal's terminating zero, which is not part of the
        // message, hence the minus one.
        QTest::newRow("documented example")
            << documentedMessage() << QByteArray(documentedExample, sizeof documentedExample - 1);
        // Byte counts are written out because the literals contain zeros. An empty value still has
        // its two length bytes, 00 00, and an empty list is its start and name followed directly
        // by the end, 06.
        QTest::newRow("empty value and empty list")
            << Message().set("k", "").setList("l", {}) << QByteArray("\x03\x01k\x00\x00\x04\x01l\x06", 9);
        // The literal is split before "data" because a hex escape swallows every hex digit after
        // it, and d and a are hex digits.
        QTest::newRow("binary value") << Message().set("data", std::string("\x00\xff\x02", 3))
                                      << QByteArray("\x03\x04"
                                                    "data\x00\x03\x00\xff\x02",
                                                    11);
        const std::string long300(300, 'x');
        // 300 is 0x012c, so the length is written as 01 2c, high byte first.
        QTest::newRow("value longer than 255")
            << Message().set("v", long300) << QByteArray("\x03\x01v\x01\x2c", 5) + QByteArray(300, 'x');
        QTest::newRow("empty section") << Message().setSection("s", Message()) << QByteArray("\x01\x01s\x02", 4);
    }
    void encodesAndDecodesByTable()
    {
        QFETCH(Message, message);
        QFETCH(QByteArray, bytes);
        const auto encoded = encode(message);
        QVERIFY(encoded);
        QCOMPARE(bytesOf(*encoded), bytes);
        // Decoding starts from the table's bytes, not from the encoder's output, so a mistake made
        // alike in both directions cannot cancel itself out.
        const auto decoded = decode(textOf(bytes));
        QVERIFY(decoded);
        QVERIFY(*decoded == message);
    }

    void refusesMalformedMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unknown element") << QByteArray("\x09", 1);
        QTest::newRow("section never closed") << QByteArray("\x01\x01s", 3);
        QTest::newRow("section end at top level") << QByteArray("\x02", 1);
        QTest::newRow("list never closed") << QByteArray("\x04\x01l\x05\x00\x01x", 7);
        QTest::newRow("item outside a list") << QByteArray("\x05\x00\x01x", 4);
        QTest::newRow("list end outside a list") << QByteArray("\x06", 1);
        QTest::newRow("key/value inside a list") << QByteArray("\x04\x01l\x03\x01k\x00\x00\x06", 9);
        QTest::newRow("nested list") << QByteArray("\x04\x01l\x04\x01m\x06\x06", 8);
        QTest::newRow("name past the end") << QByteArray("\x03\x09k", 3);
        // The length announces five bytes but only three follow.
        QTest::newRow("value past the end") << QByteArray("\x03\x01k\x00\x05"
                                                          "abc",
                                                          8);
        // A value length takes two bytes, and the input ends after the first.
        QTest::newRow("value length cut") << QByteArray("\x03\x01k\x00", 4);
    }
    void refusesMalformedMessages()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!decode(textOf(bytes)));
    }

    void refusesWhatCannotBeEncoded_data()
    {
        QTest::addColumn<Message>("message");
        // A name's length is a single byte, so 255 is the most it can state; values and list items
        // have two bytes, ending at 65535. This row and the next two are one byte over.
        QTest::newRow("name of 256 bytes") << Message().set(std::string(256, 'n'), "v");
        QTest::newRow("value of 65536 bytes") << Message().set("k", std::string(65536, 'v'));
        QTest::newRow("list item of 65536 bytes") << Message().setList("l", {std::string(65536, 'v')});
        // The oversized name sits one level down, so the refusal has to travel out through the
        // enclosing section.
        QTest::newRow("deep inside a section")
            << Message().setSection("s", Message().setSection(std::string(300, 'n'), Message()));
    }
    void refusesWhatCannotBeEncoded()
    {
        QFETCH(Message, message);
        QVERIFY(!encode(message));
    }

    // A lookup must match both name and kind: section1 exists but is no value, and key1 is no
    // section.
    void findsEntriesByNameAndKind()
    {
        const Message message = documentedMessage();
        QCOMPARE(*message.value("key1"), std::string("value1"));
        QVERIFY(!message.value("section1"));
        QVERIFY(!message.section("key1"));
        const Message* section = message.section("section1");
        QVERIFY(section);
        QCOMPARE(*section->section("sub-section")->value("key2"), std::string("value2"));
        QCOMPARE(*section->list("list1"), (std::vector<std::string>{"item1", "item2"}));
    }

    void packetsByTable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("framed");
        // The first four bytes are the length of what follows, high byte first: one type byte, one
        // name length byte and the seven letters of "version" make 9.
        QTest::newRow("request") << 0 << QByteArray("version") << QByteArray("\x00\x00\x00\x09\x00\x07version", 13);
        QTest::newRow("register") << 3 << QByteArray("ike-updown")
                                  << QByteArray("\x00\x00\x00\x0c\x03\x0aike-updown", 16);
        // Unnamed types carry no name byte at all.
        QTest::newRow("response") << 1 << QByteArray() << QByteArray("\x00\x00\x00\x01\x01", 5);
        QTest::newRow("confirm") << 5 << QByteArray() << QByteArray("\x00\x00\x00\x01\x05", 5);
    }
    void packetsByTable()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, framed);
        const Packet packet{.type = PacketType(type), .name = textOf(name)};
        const auto encoded = encodePacket(packet);
        QVERIFY(encoded);
        QCOMPARE(bytesOf(*encoded), framed);
        // decodePacket takes a packet without its four length bytes, so they are cut off first.
        const auto decoded = decodePacket(textOf(framed.mid(4)));
        QVERIFY(decoded);
        QCOMPARE(int(decoded->type), type);
        QCOMPARE(bytesOf(decoded->name), name);
    }

    void eventCarriesItsMessage()
    {
        const Message message = Message().set("up", "yes").setSection("Quindle", Message().set("state", "ESTABLISHED"));
        const auto framed = encodePacket({.type = PacketType::event, .name = "ike-updown", .message = message});
        QVERIFY(framed);
        const auto decoded = decodePacket(framed->substr(4));
        QVERIFY(decoded);
        QCOMPARE(decoded->name, std::string("ike-updown"));
        QVERIFY(decoded->message == message);
    }

    void refusesMalformedPackets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown type") << QByteArray("\x08", 1);
        QTest::newRow("name cut") << QByteArray("\x07\x05"
                                                "ab",
                                                4);
        // Type 1 carries no name, so 02 is read as the message: a section end with no section
        // open.
        QTest::newRow("bad message") << QByteArray("\x01\x02", 2);
    }
    void refusesMalformedPackets()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!decodePacket(textOf(bytes)));
    }

    void refusesASegmentOverTheLimit()
    {
        // Nine values of 65000 bytes each fit their own two-byte length, but together they pass
        // 585000 bytes, so the refusal comes from the packet's total size.
        Message big;
        for (int index = 0; index < 9; ++index)
            big.set("k" + std::to_string(index), std::string(65000, 'v'));
        QVERIFY(!encodePacket({.type = PacketType::request, .name = "load-conn", .message = big}));
    }
};

QTEST_APPLESS_MAIN(ViciMessageTest)
#include "tst_vicimessage.moc"
