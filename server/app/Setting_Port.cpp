/*
 * Reads the stored TCP and HTTP ports and, when needed, runs a modal dialog that checks and stores
 * new ones. EnsurePortSettings fills the caller's variables first and passes them on by reference,
 * so the dialog writes its result straight into them. Both buttons lead to Button_Click, which
 * either rejects or goes on to AcceptPorts. There the order is check, write to the settings file,
 * update the variables, close; a failure at any of the first two stages leaves the variables as
 * they were.
 */
#include "server/app/Setting_Port.h"

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "server/app/Dialog_Toolbar.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kPort = QStringLiteral("Port");

// Keys of the dialog's two messages in the form's bilingual text list; AcceptPorts fetches them by
// these numbers.
enum Text {
    TextPortsMissing = 1,
    TextPortOutOfRange = 2,
};

// The platform colour 15790320 (blue, green, red from the high byte down).
const QColor kBackground(240, 240, 240);

Tx11Label *MakeLabel(QWidget *parent, const char *name, const QString &arabic, const QString &english)
{
    auto *label = NewBiControl<Tx11Label>(parent, name, arabic, english);
    label->SetTransparent(true);
    return label;
}

Tx11Edit *MakePortEdit(QWidget *parent, const char *name, const QString &text)
{
    auto *edit = new Tx11Edit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDataEntry(DeInteger);
    edit->setText(text);
    return edit;
}

bool IsPort(qint64 value)
{
    return value >= TSettingPort::MinPort && value <= TSettingPort::MaxPort;
}

} // namespace

TSettingPort::TSettingPort(int &tcpPort, int &httpPort, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_tcpPort(tcpPort),
      m_httpPort(httpPort)
{
    setObjectName(QStringLiteral("SettingPort"));
    setWindowTitle(BiText(QStringLiteral("ضبط مخرج TCP"), QStringLiteral("Setting TCP Port")));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);

    // The window is frameless, so this panel stands in for the title bar and lets the user drag
    // the dialog.
    auto *caption = new Tx11Panel(this);
    caption->setObjectName(QStringLiteral("FormCap"));
    caption->SetCaption_a(QStringLiteral("إعداد الإتصالات"));
    caption->SetCaption_e(QStringLiteral("Port settings"));
    QFont arial(QStringLiteral("Arial"));
    arial.setBold(true);
    caption->SetFont_a(arial);
    caption->SetFont_e(arial);
    caption->SetFontColor(Qt::darkBlue);
    caption->SetMovable(true);

    m_tcp = MakePortEdit(this, "xTCP", QStringLiteral("2013"));
    m_http = MakePortEdit(this, "xHTTP", QStringLiteral("8080"));
    auto *fields = new QFormLayout;
    fields->addRow(MakeLabel(this, "x11Label1", QStringLiteral("مخرج TCP"), QStringLiteral("TCP port")), m_tcp);
    fields->addRow(MakeLabel(this, "x11Label2", QStringLiteral("مخرج HTTP"), QStringLiteral("HTTP port")), m_http);

    // Fills m_ok and m_cancel, which are null until here; the connections below need them.
    Tx11Panel *toolbar = NewOkCancelToolbar(this, m_ok, m_cancel);
    m_ok->setDefault(true);
    connect(m_ok, &QAbstractButton::clicked, this, &TSettingPort::Button_Click);
    connect(m_cancel, &QAbstractButton::clicked, this, &TSettingPort::Button_Click);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(caption);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addWidget(toolbar);
    resize(263, 181);

    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("ضبط مخرج TCP"));
    m_fx->SetCaption_e(QStringLiteral("Setting TCP Port"));
    m_fx->SetOptions(FoAutoCenter | FoAutoFree);
    m_fx->BiStrings().Add(TextPortsMissing, QStringLiteral("من فضلك أدخل أرقام المخارج."),
                          QStringLiteral("Please enter port numbers."), TxAddPolicy::Replace);
    m_fx->BiStrings().Add(TextPortOutOfRange, QStringLiteral("أرقام المخارج يجب أن تكون بين 1 و 65535."),
                          QStringLiteral("Port numbers must be between 1 and 65535."), TxAddPolicy::Replace);
    // Comes last, once the captions, options and messages of the form are set.
    m_fx->Loaded();
}

void TSettingPort::Button_Click()
{
    // sender() is null when the slot is called directly rather than by a signal; such a call takes
    // the Ok path.
    if (sender() == m_cancel) {
        reject();
        return;
    }
    AcceptPorts();
}

void TSettingPort::AcceptPorts()
{
    // Emptiness is tested before the range, so a blank field gets its own message. When both are
    // blank the error points at the TCP field.
    if (m_tcp->IsEmpty() || m_http->IsEmpty()) {
        ShowError(m_fx->GetText(TextPortsMissing), m_tcp->IsEmpty() ? m_tcp : m_http);
        return;
    }
    const qint64 tcp = m_tcp->AsInteger();
    const qint64 http = m_http->AsInteger();
    // The check is made on the 64-bit values, before they are narrowed to int: 4294969309 would
    // otherwise turn into 2013 and pass. With TCP 70000 and HTTP 8080 the error points at TCP, as
    // it does when both are out of range.
    if (!IsPort(tcp) || !IsPort(http)) {
        ShowError(m_fx->GetText(TextPortOutOfRange), IsPort(tcp) ? m_http : m_tcp);
        return;
    }
    try {
        WriteIni(kPort, QStringLiteral("TCP"), int(tcp));
        WriteIni(kPort, QStringLiteral("HTTP"), int(http));
    } catch (const Exception &error) {
        ShowError(error.message());
        return;
    }
    // Reached only when both writes succeeded, so the caller never sees ports that the file
    // refused.
    m_tcpPort = int(tcp);
    m_httpPort = int(http);
    accept();
}

bool EnsurePortSettings(int &tcpPort, int &httpPort, bool force)
{
    // The variables are overwritten even when the dialog follows. If the user cancels it, they
    // keep these stored values.
    tcpPort = StrToIntOrZero(ReadIni(kPort, QStringLiteral("TCP"), 0).toString());
    httpPort = StrToIntOrZero(ReadIni(kPort, QStringLiteral("HTTP"), 0).toString());
    if (tcpPort != 0 && !force)
        return true;
    // FoAutoFree may free the dialog as it closes. The QPointer is then null and the delete below
    // has no effect; otherwise the delete frees it.
    QPointer<TSettingPort> dialog = new TSettingPort(tcpPort, httpPort);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog.data();
    return accepted;
}
