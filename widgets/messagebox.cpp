#include "widgets/messagebox.h"

#include "savestate/game/saveerror.h"
#include "widgets/windowlook.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPointer>

namespace MessageBox {

namespace {

Answerer &answerer()
{
    static Answerer installed;
    return installed;
}

} // namespace

QMessageBox::StandardButton exec(QMessageBox &box)
{
    // Text from the player or the file system must never become markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowIcon(WindowLook::windowIcon());
    box.setFont(WindowLook::windowFont());
    // Wide enough for its title, which the window manager would otherwise cut.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 120;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    if (answerer()) {
        // Posted before the box's event loop starts, so delivered once the box is shown.
        QMetaObject::invokeMethod(
            &box,
            [open = QPointer<QMessageBox>(&box)] {
                if (!open || !answerer())
                    return;
                if (QAbstractButton *button = open->button(answerer()(*open)))
                    button->click();
                else
                    open->reject();
            },
            Qt::QueuedConnection);
    }
    box.exec();
    return box.standardButton(box.clickedButton());
}

void setAnswerer(Answerer answerer)
{
    MessageBox::answerer() = std::move(answerer);
}

void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    Q_ASSERT(parent);
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    exec(box);
}

bool ask(QWidget *parent, const QString &text)
{
    Q_ASSERT(parent);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quindrel"), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    return exec(box) == QMessageBox::Yes;
}

void warn(QWidget *parent, const QString &text)
{
    show(parent, QMessageBox::Warning, QStringLiteral("Quindrel"), text);
}

void showError(QWidget *parent, const Quindrel::SaveStateError &error)
{
    warn(parent, error.message());
}

} // namespace MessageBox
