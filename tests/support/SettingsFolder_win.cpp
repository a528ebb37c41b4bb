// The settings suites' system half on Windows.
#include "support/SettingsFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <future>
#include <string>
#include <thread>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace settings_folder {

namespace {

// The name of the mutex through which the program's writers of one folder
// take turns (SafeFile_win.cpp).
std::wstring turnName(const QString &folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QByteArray key = QCryptographicHash::hash(clean.toLower().toUtf8(), QCryptographicHash::Sha256).toHex();
    return L"Local\\orvane-settings-" + QString::fromLatin1(key).toStdWString();
}

std::wstring wide(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

} // namespace

// A mutex belongs to the thread that took it, and a thread that holds one may
// take it again at will: the turn is held by a thread of its own, which any
// other thread, the test's included, must wait for as for another process.
struct HeldTurn::Holder
{
    std::promise<void> release;
    std::thread thread;
    bool held = false;
};

HeldTurn::HeldTurn(const QString &folder) : m_holder(std::make_unique<Holder>())
{
    std::promise<bool> taken;
    std::future<bool> isTaken = taken.get_future();
    m_holder->thread = std::thread(
        [name = turnName(folder)](std::promise<bool> took, std::future<void> released) {
            const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
            const bool held = mutex && ::WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
            took.set_value(held);
            released.wait();
            if (held)
                ::ReleaseMutex(mutex);
            if (mutex)
                ::CloseHandle(mutex);
        },
        std::move(taken), m_holder->release.get_future());
    m_holder->held = isTaken.get();
}

HeldTurn::~HeldTurn()
{
    m_holder->release.set_value();
    m_holder->thread.join();
}

bool HeldTurn::held() const { return m_holder->held; }

// Windows has no immutable flag; only the folder's security could deny this
// account, and Wine does not enforce it.
ClosedFolder::ClosedFolder(QString folder)
    : m_folder(std::move(folder)), m_whyNot(u"Windows has no folder flag that stops an administrator from writing"_s)
{}

ClosedFolder::~ClosedFolder() = default;

namespace {

constexpr struct
{
    DWORD attribute;
    const char16_t *name;
} kAttributes[] = {
    {FILE_ATTRIBUTE_READONLY, u"read-only"},
    {FILE_ATTRIBUTE_HIDDEN, u"hidden"},
    {FILE_ATTRIBUTE_SYSTEM, u"system"},
    {FILE_ATTRIBUTE_ARCHIVE, u"archive"},
    {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, u"not indexed"},
};

} // namespace

QString marksOf(const QString &path)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return u"(no file)"_s;
    QStringList names;
    for (const auto &known : kAttributes) {
        if (attributes & known.attribute)
            names += QString::fromUtf16(known.name);
    }
    return names.join(u", ");
}

// Hidden, the way a user tucks the settings away from the program's folder.
bool setUnusualMarks(const QString &path)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
        ::SetFileAttributesW(wide(path).c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

// Windows' ReplaceFileW gives the new file the attributes of the one it
// replaces; Wine's leaves the new file with its own.
QString marksLostWhy()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll && ::GetProcAddress(ntdll, "wine_get_version"))
        return u"under Wine, ReplaceFileW does not carry the replaced file's attributes over"_s;
    return {};
}

} // namespace settings_folder
