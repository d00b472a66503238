#pragma once

// The one error of the core: a file access or a value that failed, with a message ready for the
// player. The window that started the action shows it once.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

namespace Quindrel {

/// A field access or a value that failed, with a message for the player.
class SaveStateError : public std::runtime_error
{
public:
    explicit SaveStateError(const QString &message);
    /// The message whole, as a player reads it; what() holds it as UTF-8, cut at any NUL.
    [[nodiscard]] QString message() const;

private:
    QString m_message;
};

/// A byte as the messages write it: "0xA5".
[[nodiscard]] QString hexByte(std::uint8_t byte);

/// Words as the messages list them: "A, B and C", conjunction before the last.
[[nodiscard]] QString inWords(const QStringList &words, const QString &conjunction);

/// The numbers from minimum to maximum as the messages list them: "0, 1 or 2".
[[nodiscard]] QString numbersInWords(int minimum, int maximum);

} // namespace Quindrel
