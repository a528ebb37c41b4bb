// What the settings suites ask of the system itself.
#pragma once

#include <QString>

#include <memory>

// What the settings suites ask of the system itself, beyond the program: a
// folder held by another writer, a folder nothing can be written into, and
// what a file carries besides its bytes. Each system has its own file,
// SettingsFolder_posix.cpp or SettingsFolder_win.cpp.
namespace settings_folder {

// Holds the writers' turn of a folder the way another process writing
// settings there would, until the object ends.
class HeldTurn
{
public:
    explicit HeldTurn(const QString &folder);
    ~HeldTurn();
    HeldTurn(const HeldTurn &) = delete;
    HeldTurn &operator=(const HeldTurn &) = delete;

    bool held() const;

private:
    struct Holder;
    std::unique_ptr<Holder> m_holder;
};

// A folder in which nothing can be created, renamed or removed, not even by
// an administrator (which is what CI runs as), while the object lives. Where
// the system offers no such thing, active() is false and whyNot() says so.
class ClosedFolder
{
public:
    explicit ClosedFolder(QString folder);
    ~ClosedFolder();
    ClosedFolder(const ClosedFolder &) = delete;
    ClosedFolder &operator=(const ClosedFolder &) = delete;

    bool active() const { return m_active; }
    QString whyNot() const { return m_whyNot; }

private:
    QString m_folder;
    bool m_active = false;
    QString m_whyNot;
};

// What a file carries besides its bytes that its owner may have chosen: the
// permission bits on POSIX, the attributes (hidden, ...) on Windows. marksOf
// describes them; setUnusualMarks gives the file ones a new file would not
// have, and returns false when the system refused. marksLostWhy is empty
// where replacing a file keeps its marks, and says why not elsewhere.
QString marksOf(const QString &path);
bool setUnusualMarks(const QString &path);
QString marksLostWhy();

} // namespace settings_folder
