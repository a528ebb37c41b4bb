// The one error the program raises, carrying the text the user reads.
#pragma once

#include <QString>
#include <exception>

// The one kind of failure the program raises. It carries the text the user
// will read in the error box; every handler lets it escape to its guard.
class OrvaneError : public std::exception
{
public:
    explicit OrvaneError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};
