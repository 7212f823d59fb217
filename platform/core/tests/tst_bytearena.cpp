/*
 * Exercises an append-only byte buffer through growth, reservation, cutting, shrinking and moving.
 * Contents are compared with a std::string built alongside, by length, since the bytes may include
 * zeros. The sizes lie on both sides of a megabyte, so small and large blocks are both covered.
 */
#include "platform/core/bytearena.h"

#include <QTest>

#include <string>

using pz::ByteArena;

class tst_ByteArena : public QObject
{
    Q_OBJECT
private slots:
    void holdsWhatWasAppended_data();
    void holdsWhatWasAppended();
    void reservationMovesNothing();
    void truncateThenAppend();
    void moves();
};

// The bytes appended are pieces times pieceBytes: 3000 times 1001 is 3003000, well past a
// megabyte. The last row reserves 2097152 bytes and appends 4000120, so it has to outgrow its
// reservation.
void tst_ByteArena::holdsWhatWasAppended_data()
{
    QTest::addColumn<qint64>("reserved");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("pieceBytes");
    QTest::newRow("small, on the heap") << qint64(0) << 100 << 7;
    QTest::newRow("growing past a megabyte") << qint64(0) << 3000 << 1001;
    QTest::newRow("reserved small, grown past a megabyte") << qint64(1000) << 300 << 10007;
    QTest::newRow("reserved far above, used little") << (qint64(64) << 20) << 1 << 5;
    QTest::newRow("reserved mapped, used little") << (qint64(8) << 20) << 3 << 5000;
    QTest::newRow("reserved mapped, grown beyond") << (qint64(2) << 20) << 40 << 100003;
}

// Whatever the way it grew, the arena holds the bytes appended in order, and after shrink() it
// holds them still with at most a page of room left.
void tst_ByteArena::holdsWhatWasAppended()
{
    QFETCH(qint64, reserved);
    QFETCH(int, pieces);
    QFETCH(int, pieceBytes);
    ByteArena arena;
    const size_t reserve = size_t(reserved);
    arena.reserve(reserve);
    QVERIFY(arena.capacity() >= reserve);
    std::string expected;
    for (int i = 0; i < pieces; ++i) {
        std::string piece(size_t(pieceBytes), char('a' + i % 26));
        // The letter repeats after 26 pieces, so the first byte carries the piece's number to tell
        // such pieces apart. Piece 0 starts with a zero byte, which must be kept like any other.
        piece[0] = char(i);
        arena.append(piece.data(), piece.size());
        expected += piece;
    }
    QCOMPARE(arena.size(), expected.size());
    QVERIFY(arena.capacity() >= arena.size());
    // Compared before and after shrink(), with data() asked for again, because shrinking may put
    // the bytes in another block.
    QVERIFY(std::string(arena.data(), arena.size()) == expected);
    arena.shrink();
    QCOMPARE(arena.size(), expected.size());
    QVERIFY(arena.capacity() >= arena.size());
    QVERIFY2(arena.capacity() - arena.size() < 65536,
             qPrintable(QString::number(arena.capacity())));
    QVERIFY(std::string(arena.data(), arena.size()) == expected);
}

// Appends within what was reserved never move the bytes, nor does the final shrink of a large
// block.
void tst_ByteArena::reservationMovesNothing()
{
    ByteArena arena;
    arena.reserve(size_t(32) << 20);
    const char *at = arena.data();
    const std::string row(333, 'x');
    // 30000 rows of 333 bytes make 9990000, well within the 33554432 reserved, so no append needs
    // to grow the block and shrink() has room to give back.
    for (int i = 0; i < 30000; ++i)
        arena.append(row.data(), row.size());
    QCOMPARE(arena.data(), at);
    arena.shrink();
    QCOMPARE(arena.data(), at);
    QCOMPARE(arena.size(), size_t(30000) * 333);
    QVERIFY(arena.capacity() < (size_t(32) << 20));
}

// A cell written twice keeps the second value: the tail is cut, then appended again.
void tst_ByteArena::truncateThenAppend()
{
    ByteArena arena;
    arena.append("first", 5);
    arena.append("second", 6);
    arena.truncate(5);
    arena.append("2nd", 3);
    QCOMPARE(std::string(arena.data(), arena.size()), std::string("first2nd"));
    arena.truncate(100); // beyond the size: nothing cut
    QCOMPARE(arena.size(), size_t(8));
    arena.truncate(0);
    // Shrinking an empty arena gives up its whole block, down to a capacity of 0. It must still
    // take new bytes afterwards.
    arena.shrink();
    QCOMPARE(arena.size(), size_t(0));
    QCOMPARE(arena.capacity(), size_t(0));
    arena.append("again", 5);
    QCOMPARE(std::string(arena.data(), arena.size()), std::string("again"));
}

void tst_ByteArena::moves()
{
    // Moves are checked with 10 bytes and with 3 MiB, one block below a megabyte and one above.
    for (const size_t bytes : {size_t(10), size_t(3) << 20}) {
        ByteArena a;
        const std::string text(bytes, 'q');
        a.append(text.data(), text.size());
        ByteArena b(std::move(a));
        // The arena moved from is left empty with no block, so the bytes have a single owner.
        QCOMPARE(a.size(), size_t(0));
        QCOMPARE(a.data(), nullptr);
        QVERIFY(std::string(b.data(), b.size()) == text);
        ByteArena c;
        c.append("old", 3);
        // The target already holds "old"; the assignment must replace that content, not append to
        // it.
        c = std::move(b);
        QVERIFY(std::string(c.data(), c.size()) == text);
        QCOMPARE(b.capacity(), size_t(0));
    }
}

QTEST_GUILESS_MAIN(tst_ByteArena)
#include "tst_bytearena.moc"
