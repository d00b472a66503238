// The drive list on Windows: each drive letter, with its volume label where it has one.

#include "app/drives.h"

#include <array>
#include <string>

#include <windows.h>

namespace {

// The label of the volume in the drive at root ("C:\"), or none. A network drive is not asked,
// so that a server that does not answer cannot hold the dialog up; nor is an empty drive asked
// to have a disk put in.
QString volumeLabel(const std::wstring &root)
{
    if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE)
        return {};
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    std::array<wchar_t, MAX_PATH + 1> label{};
    const bool known = GetVolumeInformationW(root.c_str(), label.data(), static_cast<DWORD>(label.size()), nullptr,
                                             nullptr, nullptr, nullptr, 0);
    SetErrorMode(oldMode);
    return known ? QString::fromWCharArray(label.data()) : QString();
}

} // namespace

QList<SaveFolder> drives()
{
    QList<SaveFolder> list;
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(letters & (1u << i)))
            continue;
        const QChar letter(u'A' + i);
        const QString label = volumeLabel(QStringLiteral("%1:\\").arg(letter).toStdWString());
        const QString row = QStringLiteral("%1:").arg(letter.toLower()) + (label.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(label));
        list.append({row, QStringLiteral("%1:/").arg(letter)});
    }
    return list;
}
