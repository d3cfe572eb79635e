/*
 * Builds the modal about box in code, with its texts chosen once from the reading order in force
 * at creation. ShowAbout creates a parentless box that deletes itself and runs it until Ok, Esc or
 * the close button ends it. The logo comes from the program's icon, with a drawn picture as the
 * fallback.
 */
#include "widgets/App_About.h"

#include "core/Pellix11.h"

#include <QApplication>
#include <QBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr int kLogoSize = 64;

// The program's icon, or a small house of our own when the program has none.
QPixmap logoPixmap()
{
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon.pixmap(kLogoSize, kLogoSize);

    // The fallback is drawn for 64 by 64: the roof's base runs from x 6 to 58 at y 30 and
    // overhangs the walls, 12 to 52, by 6 on each side. The points are fixed, so a change of
    // kLogoSize would not scale them.
    QPixmap pixmap(kLogoSize, kLogoSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1d, 0x4e, 0x89), 3));
    painter.setBrush(QColor(0xe8, 0xf0, 0xfa));
    const QPolygon roof({QPoint(6, 30), QPoint(32, 6), QPoint(58, 30)});
    painter.drawRect(12, 30, 40, 28);
    painter.drawPolygon(roof);
    painter.setBrush(QColor(0x1d, 0x4e, 0x89));
    painter.drawRect(27, 42, 10, 16);
    return pixmap;
}

QLabel *newLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Plain text keeps Qt from reading a version text with angle brackets as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TAppAbout::TAppAbout(const QString &version, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_version(version)
{
    setObjectName(QStringLiteral("AppAbout"));
    // The child widgets inherit the direction, so this one call mirrors the logo, the texts and
    // the button row.
    setLayoutDirection(IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);

    const QString header = BiText(QStringLiteral("معلومات"), QStringLiteral("About"));
    const QString product = BiText(QStringLiteral("ادارة الاملاك العقارات "), QStringLiteral("Quendral Manager "));
    setWindowTitle(header);

    QLabel *headerLabel = newLabel(this, "Header", header);
    QFont headerFont = headerLabel->font();
    headerFont.setBold(true);
    headerLabel->setFont(headerFont);

    QLabel *logo = newLabel(this, "Logo", QString());
    logo->setPixmap(logoPixmap());
    logo->setFixedSize(kLogoSize, kLogoSize);

    QLabel *title = newLabel(this, "Title", product);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 4);
    title->setFont(titleFont);
    QLabel *description = newLabel(this, "Description", product);
    QLabel *versionLabel = newLabel(this, "Version",
                                    BiText(QStringLiteral("الإصدار: "), QStringLiteral("Ver: ")) + version);

    auto *ok = new QPushButton(BiText(QStringLiteral("موافق"), QStringLiteral("Ok")), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    // As the default button it answers Enter even when the focus is elsewhere in the box.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(description);
    texts->addWidget(versionLabel);
    texts->addStretch(1);

    auto *body = new QHBoxLayout;
    body->addWidget(logo, 0, Qt::AlignTop);
    body->addSpacing(12);
    body->addLayout(texts, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto *layout = new QVBoxLayout(this);
    // The layout holds the dialog at its size hint, so it fits the texts of either language and
    // the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(headerLabel);
    layout->addLayout(body);
    layout->addLayout(buttons);

    ok->setFocus(Qt::OtherFocusReason);
}

TAppAbout *TAppAbout::CreateWithVersion(const QString &version)
{
    // Made on the heap because closing the box deletes it; the caller must not use the pointer
    // after that.
    auto *box = new TAppAbout(version);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void TAppAbout::ShowAbout(const QString &version)
{
    CreateWithVersion(version)->exec();
}

void TAppAbout::keyPressEvent(QKeyEvent *event)
{
    // Only these three modifiers count: another flag, such as the keypad's, does not keep Esc from
    // closing the box.
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
