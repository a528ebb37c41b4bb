// What the program and its lock surface say to each other: frames read
// whole however the pipe cuts them, and bodies read whole or refused.
#include "platform/desktop/LockWire.h"

#include <QDataStream>
#include <QIODevice>
#include <QTest>

using namespace platform::lockwire;

namespace {

QImage sample(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 40 % 256, y * 60 % 256, (x + y) % 256, 255));
    return image;
}

// A body written by hand, as a surface gone wrong might write it.
QByteArray body(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    write(out);
    return bytes;
}

} // namespace

class LockWireTest : public QObject
{
    Q_OBJECT

private slots:
    // Three messages, the pipe cutting them every n bytes: the same three
    // come out, in order, and nothing before each is whole.
    void framesWholeHoweverCut()
    {
        const Typed typed{Qt::Key_Ccedilla, Qt::ShiftModifier, QStringLiteral("Ç")};
        const QByteArray stream = frame(Kind::Keyboard, keyboard({true, false})) + frame(Kind::Key, key(typed)) +
            frame(Kind::Picture, picture({{3, 4}, sample(5, 2)}));
        for (int n = 1; n <= stream.size(); ++n) {
            Reader reader;
            QList<Message> read;
            for (int at = 0; at < stream.size(); at += n) {
                reader.add(stream.mid(at, n));
                while (const auto message = reader.next())
                    read.append(*message);
            }
            QCOMPARE(read.size(), 3);
            QVERIFY(!reader.broken());
            QCOMPARE(read[0].kind, Kind::Keyboard);
            QVERIFY(readKeyboard(read[0].body) == Keyboard({true, false}));
            QCOMPARE(read[1].kind, Kind::Key);
            QVERIFY(readKey(read[1].body) == typed);
            const auto piece = readPicture(read[2].body);
            QVERIFY(piece);
            QCOMPARE(piece->at, QPoint(3, 4));
            QCOMPARE(piece->image, sample(5, 2));
        }
    }

    // A frame no message can be (longer than the largest picture, or of an
    // unknown kind) leaves the stream unreadable from there on.
    void brokenStreams_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("longer than any picture") << QByteArray("\x7f\xff\xff\xff"
                                                               "P",
                                                               5);
        QTest::newRow("an unknown kind") << QByteArray("\x00\x00\x00\x01"
                                                       "Zx",
                                                       6);
    }

    void brokenStreams()
    {
        QFETCH(QByteArray, bytes);
        Reader reader;
        reader.add(bytes);
        QVERIFY(!reader.next());
        QVERIFY(reader.broken());
        reader.add(frame(Kind::Keyboard, keyboard({})));
        QVERIFY(!reader.next());
    }

    // Bodies that do not read whole, or claim what no screen has, are refused.
    void refusedBodies()
    {
        QVERIFY(readCanvas(canvas({1366, 768})) == QSize(1366, 768));
        QVERIFY(!readCanvas(canvas({0, 768})));
        QVERIFY(!readCanvas(canvas({kMaxSide + 1, 10})));
        QVERIFY(!readCanvas(canvas({10, 10}) + 'x'));
        QVERIFY(!readCanvas(QByteArray("\0\0", 2)));

        QVERIFY(readPicture(picture({{0, 0}, sample(2, 2)})));
        const QByteArray whole = picture({{0, 0}, sample(2, 2)});
        QVERIFY(!readPicture(whole.chopped(1)));
        QVERIFY(!readPicture(whole + 'x'));
        QVERIFY(!readPicture(body([](QDataStream &out) { out << qint32(0) << qint32(0) << qint32(-2) << qint32(2); })));
        QVERIFY(!readPicture(
            body([](QDataStream &out) { out << qint32(-1) << qint32(0) << qint32(1) << qint32(1) << qint32(0); })));
        QVERIFY(!readPicture(
            body([](QDataStream &out) { out << qint32(0) << qint32(0) << qint32(kMaxSide) << qint32(kMaxSide); })));

        QVERIFY(!readKey(key({Qt::Key_A, Qt::NoModifier, QStringLiteral("a")}).chopped(1)));
        QVERIFY(!readKeyboard(QByteArray()));
    }
};

QTEST_GUILESS_MAIN(LockWireTest)
#include "tst_lockwire.moc"
