/*
 * Lets the user choose how the client reaches its server and which database it uses, and keeps the
 * choice in one section of the settings file. The form is filled from that section just before it
 * opens; OK and Create DB then both go through TestConnection, which reads the controls, opens a
 * trial link and writes settings after the link has opened and closed. The global ports TcpPort
 * and HttpPort are shared state: they are loaded on opening, changed by each test and written from
 * there. Values stored in letter-pair form must be encoded and decoded in matching places.
 */
#include "client/app/Setup_Connection.h"

#include "client/DM.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

// The section for every setting read or written directly in this dialog; a different name on one
// side would lose the stored values.
const QString kConnection = QStringLiteral("Connection");
const QString kDefaultDatabaseName = QStringLiteral("DozadaVE");

// Returns text whatever the stored type is, so numeric settings go through StrToIntOrZero
// afterwards.
QString Setting(const QString &key, const QString &defaultValue = QString())
{
    return ReadIni(kConnection, key, defaultValue).toString();
}

template <class W>
W *Named(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// For widget types that have captions; the plain edits and containers use Named instead.
template <class W>
W *Captioned(QWidget *parent, const char *name, const QString &arabic, const QString &english)
{
    auto *widget = Named<W>(parent, name);
    widget->SetCaption_a(arabic);
    widget->SetCaption_e(english);
    return widget;
}

// These labels get no object name, unlike the controls made through Named.
Tx11Label *Label(QWidget *parent, const QString &arabic, const QString &english)
{
    auto *label = new Tx11Label(parent);
    label->SetCaption_a(arabic);
    label->SetCaption_e(english);
    label->SetTransparent(true);
    return label;
}

// Restricts entry to integers, which TakeTypeFields relies on when it reads the port with
// AsInteger.
Tx11Edit *PortEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<Tx11Edit>(parent, name);
    edit->SetDataEntry(DeInteger);
    return edit;
}

// The panel of one connection type: its fields, enabled while its type button is checked.
QWidget *TypePanel(QWidget *parent, const char *name, Tx11RadioButton *button,
                   const QList<QPair<Tx11Label *, QWidget *>> &rows)
{
    auto *panel = Named<QWidget>(parent, name);
    auto *layout = new QFormLayout(panel);
    layout->setContentsMargins(24, 0, 0, 4);
    // The labels and fields were created with the dialog as parent; adding them to this layout
    // moves them under the panel, so enabling or disabling the panel reaches them too.
    for (const auto &[label, field] : rows)
        layout->addRow(label, field);
    button->SetControl(panel);
    return panel;
}

void ShowBiError(const QString &arabic, const QString &english)
{
    ShowError(BiText(arabic, english));
}

} // namespace

// The order matters in places: the port, host and path edits must exist before TypePanel places
// them, and the form helper comes last, when the controls its BeforeOpen handler fills are all
// there.
TSetupConnection::TSetupConnection(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SetupConnection"));
    auto *caption = Captioned<Tx11Panel>(this, "FormCap", QStringLiteral("إعداد الإتصالات"),
                                         QStringLiteral("Setup connection"));
    caption->SetMovable(true);

    m_rrLocal = Captioned<Tx11RadioButton>(this, "rrLocal", QStringLiteral("الجهاز المحلي"),
                                           QStringLiteral("Local machine"));
    m_rrNetwork = Captioned<Tx11RadioButton>(this, "rrNetwork", QStringLiteral("شبكة محلية"),
                                             QStringLiteral("Network"));
    m_rrWeb = Captioned<Tx11RadioButton>(this, "rrWeb", QStringLiteral("إنترنت"), QStringLiteral("Internet"));
    // Local and network each have their own port edit, but both stand for the one global TcpPort;
    // the edit of the checked type is the one that is read back.
    m_xTCP1 = PortEdit(this, "xTCP1");
    m_xTCP2 = PortEdit(this, "xTCP2");
    m_xHTTP = PortEdit(this, "xHTTP");
    m_xHost2 = Named<Tx11Edit>(this, "xHost2");
    m_xHost3 = Named<Tx11Edit>(this, "xHost3");
    m_xPath = Named<Tx11Edit>(this, "xPath");
    const QString tcpAr = QStringLiteral("مخرج TCP");
    const QString tcp = QStringLiteral("TCP port");
    const QString hostAr = QStringLiteral("اسم الخادم");
    const QString host = QStringLiteral("Host name");
    QWidget *pLocal = TypePanel(this, "pLocal", m_rrLocal, {{Label(this, tcpAr, tcp), m_xTCP1}});
    QWidget *pNetwork = TypePanel(this, "pNetwork", m_rrNetwork,
                                  {{Label(this, tcpAr, tcp), m_xTCP2}, {Label(this, hostAr, host), m_xHost2}});
    const QString http = QStringLiteral("HTTP port");
    QWidget *pWeb = TypePanel(this, "pWeb", m_rrWeb,
                              {{Label(this, QStringLiteral("مخرج HTTP"), http), m_xHTTP},
                               {Label(this, hostAr, host), m_xHost3},
                               {Label(this, QStringLiteral("المسار"), QStringLiteral("Path")), m_xPath}});
    // The type buttons are enabled once the stored settings are shown.
    for (Tx11RadioButton *button : {m_rrLocal, m_rrNetwork, m_rrWeb})
        button->setEnabled(false);

    // The engine buttons get this container as parent, not the dialog. Qt groups auto-exclusive
    // buttons by parent, so choosing an engine does not uncheck the connection type.
    auto *database = Named<QWidget>(this, "pDatabase");
    m_btnDbName = Named<Tx11Edit>(database, "btnDbName");
    m_rbIsAccess = Named<Tx11RadioButton>(database, "rbIsAccess");
    // The engines by their real names; the values stored and sent for them stay "Access" and
    // "SQLServer".
    m_rbIsAccess->SetCaption_a(QStringLiteral("ملف قاعدة بيانات SQLite"));
    m_rbIsAccess->SetCaption_e(QStringLiteral("SQLite"));
    // A starting choice, replaced in FxBeforeOpen by the stored engine.
    m_rbIsAccess->setChecked(true);
    m_rbSQLServer = Named<Tx11RadioButton>(database, "rbSQLServer");
    m_rbSQLServer->SetCaption_a(QStringLiteral("خادم PostgreSQL"));
    m_rbSQLServer->SetCaption_e(QStringLiteral("PostgreSQL"));
    auto *engines = new QHBoxLayout;
    engines->addWidget(m_rbIsAccess);
    engines->addWidget(m_rbSQLServer);
    auto *databaseLayout = new QFormLayout(database);
    databaseLayout->setContentsMargins(0, 0, 0, 0);
    databaseLayout->addRow(Label(database, QStringLiteral("اسم قاعدة البيانات"), QStringLiteral("Database Select")),
                           m_btnDbName);
    databaseLayout->addRow(engines);
    m_txtMasterPassword = Named<Tx11Edit>(database, "txtMasterPassword");
    m_txtMasterPassword->setEchoMode(QLineEdit::Password);
    databaseLayout->addRow(Label(database, QStringLiteral("كلمة السر الرئيسية"), QStringLiteral("Master Password")),
                           m_txtMasterPassword);

    auto *toolbar = Named<Tx11Panel>(this, "Toolbar");
    toolbar->SetShowCaption(false);
    toolbar->setFixedHeight(40);
    m_btnOk = Captioned<Tx11BitBtn>(toolbar, "btnOk", QStringLiteral("موافق"), QStringLiteral("Ok"));
    m_btnCancel = Captioned<Tx11BitBtn>(toolbar, "btnCancel", QStringLiteral("إهمال"), QStringLiteral("Cancel"));
    m_btnCreateDB = Captioned<Tx11BitBtn>(toolbar, "btnCreateDB", QStringLiteral("انشاء قاعدة البيانات"),
                                          QStringLiteral("Create DB"));
    auto *buttons = new QHBoxLayout(toolbar);
    buttons->addStretch();
    for (Tx11BitBtn *button : {m_btnOk, m_btnCancel, m_btnCreateDB}) {
        // All three buttons share one slot, which finds the pressed one through sender().
        connect(button, &QAbstractButton::clicked, this, &TSetupConnection::Button_Click);
        buttons->addWidget(button);
    }
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(caption);
    for (QWidget *section : {static_cast<QWidget *>(m_rrLocal), pLocal, static_cast<QWidget *>(m_rrNetwork), pNetwork,
                             static_cast<QWidget *>(m_rrWeb), pWeb, database})
        layout->addWidget(section);
    layout->addStretch();
    layout->addWidget(toolbar);
    resize(380, 500);
    // Freezes the size set by the line above, 380 by 500, so a new row of fields may need that
    // height raised.
    setFixedSize(size());

    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("إعداد الإتصالات"));
    m_fx->SetCaption_e(QStringLiteral("Setup connection"));
    m_fx->SetOptions(FoSavePosition);
    m_fx->BeforeOpen = [this](QObject *, bool &) { FxBeforeOpen(); };
    m_fx->Loaded();
}

void TSetupConnection::FxBeforeOpen()
{
    // The present port is passed as the default, so a missing key keeps the value the program
    // already has.
    TcpPort = StrToIntOrZero(Setting(QStringLiteral("TCP"), QString::number(TcpPort)));
    HttpPort = StrToIntOrZero(Setting(QStringLiteral("HTTP"), QString::number(HttpPort)));
    const int connType = StrToIntOrZero(Setting(QStringLiteral("Type"), QStringLiteral("0")));
    const QString host = Setting(QStringLiteral("Host"));
    const QString storedName = Setting(QStringLiteral("DatabaseName"));
    // The stored name is tested before decoding: with nothing stored the default name is shown as
    // it is, since it is not in encoded form.
    m_btnDbName->setText(storedName.isEmpty() ? kDefaultDatabaseName : LetterPairDecode(storedName));
    // A two-way choice: whatever does not decode to the Access value selects the PostgreSQL
    // button.
    const bool access = LetterPairDecode(Setting(QStringLiteral("DBtype"))) == QLatin1String(DbKindAccess);
    (access ? m_rbIsAccess : m_rbSQLServer)->setChecked(true);
    m_xTCP1->SetAsInteger(TcpPort);
    m_xTCP2->SetAsInteger(TcpPort);
    m_xHTTP->SetAsInteger(HttpPort);
    // One stored host fills both host edits; after that they are independent, and the one under
    // the checked type counts.
    m_xHost2->setText(host);
    m_xHost3->setText(host);
    m_xPath->setText(Setting(QStringLiteral("Path")));
    // A stored number that is none of the three types leaves every type button unchecked.
    // CheckedType then answers coLocal and TakeTypeFields leaves the ports alone.
    if (connType == coLocal)
        m_rrLocal->setChecked(true);
    else if (connType == coNetwork)
        m_rrNetwork->setChecked(true);
    else if (connType == coWeb)
        m_rrWeb->setChecked(true);
    for (Tx11RadioButton *button : {m_rrLocal, m_rrNetwork, m_rrWeb})
        button->setEnabled(true);
}

// Depends on sender(), so calling it directly instead of through a button's click does nothing.
void TSetupConnection::Button_Click()
{
    if (sender() == m_btnCancel)
        reject();
    else if (sender() == m_btnOk)
        OkClick();
    else if (sender() == m_btnCreateDB)
        CreateDbClick();
}

void TSetupConnection::OkClick()
{
    const QString name = m_btnDbName->text();
    if (IsBlank(name)) {
        ShowBiError(QStringLiteral("من فضلك اكمل اسم قاعدة البينات"),
                    QStringLiteral("Please complete the Database name"));
        return;
    }
    // The second test runs when the first has passed. Since the first already saves, a failure in
    // the second leaves the connection fields stored while the site and database settings stay as
    // they were, and the dialog remains open.
    if (TestConnection(name, ConnectionTestTag(), ConnectionTestPassword(), true, false)
        && TestConnection(name, QString(), QString(), true, false))
        accept();
}

// Requires the master password before the database name, because creating needs both. OK has no
// such check, though the password field's text is sent there as well.
void TSetupConnection::CreateDbClick()
{
    if (IsBlank(m_txtMasterPassword->text())) {
        ShowBiError(QStringLiteral("يجب ادخال كلمة سر الرئسية"), QStringLiteral("Please Enter master db passoword"));
        return;
    }
    const QString name = m_btnDbName->text();
    if (IsBlank(name)) {
        ShowBiError(QStringLiteral("من فضلك اكمل اسم قاعدة البينات"),
                    QStringLiteral("Please complete the Database name"));
        return;
    }
    // Runs with the test site, so the site and database settings are not written; the dialog stays
    // open afterwards for the user to press OK.
    if (TestConnection(name, ConnectionTestTag(), ConnectionTestPassword(), true, true))
        QMessageBox::information(this, QString(), QStringLiteral("DB Created تم انشاء قاعدة البيانات"));
}

// Local is the fallback, so it also covers the case where no type is checked.
int TSetupConnection::CheckedType() const
{
    if (m_rrNetwork->isChecked())
        return coNetwork;
    if (m_rrWeb->isChecked())
        return coWeb;
    return coLocal;
}

// Has a side effect besides its result. With Network checked, 8211 in xTCP2 and "srv" in xHost2,
// TcpPort becomes 8211, HttpPort is untouched, xTCP1 is ignored and "srv" is returned.
QString TSetupConnection::TakeTypeFields()
{
    if (m_rrLocal->isChecked()) {
        TcpPort = int(m_xTCP1->AsInteger());
        return QString();
    }
    if (m_rrNetwork->isChecked()) {
        TcpPort = int(m_xTCP2->AsInteger());
        return m_xHost2->text();
    }
    if (m_rrWeb->isChecked()) {
        HttpPort = int(m_xHTTP->AsInteger());
        return m_xHost3->text();
    }
    return QString();
}

// Used both for the request to the server and for the stored setting, so the two agree.
QString TSetupConnection::DbKind() const
{
    return QString::fromLatin1(m_rbIsAccess->isChecked() ? DbKindAccess : DbKindSqlServer);
}

// Reads type, host, path, engine and master password from the controls, while the database name
// and site come from the caller. The saving is inside the try as well, so an Exception raised
// there is also shown and gives false.
bool TSetupConnection::TestConnection(const QString &DatabaseName, const QString &SiteName, const QString &SitePassword,
                                      bool Save, bool CreateNew)
{
    try {
        const int connType = CheckedType();
        // Must come before ConnectionParams, which is given no port: the port travels through the
        // globals set here, and they keep the new value even when the test fails.
        const QString host = TakeTypeFields();
        TAuthUserFields user;
        user.SiteName = SiteName;
        user.DbName = DatabaseName;
        user.Mode = CreateNew ? QStringLiteral("New") : QStringLiteral("Exist");
        user.DbKind = DbKind();
        user.MasterPassword = m_txtMasterPassword->text();
        user.HasMasterPassword = true;
        const TRpcConnectionParams params = TDM::ConnectionParams(connType, host, m_xPath->text(), user, SitePassword);

        // The unique_ptr owns the trial link, so it is destroyed on leaving the block, also when
        // Open or Close throws.
        const std::unique_ptr<TServerLink> conn = DM().NewLink();
        conn->Open(params);
        conn->Close();

        if (Save) {
            SaveConnectionFields(connType, host, m_xPath->text());
            // The test site is a probe and must not replace the user's own site in the settings,
            // so its tests stop at the connection fields.
            if (SiteName != ConnectionTestTag())
                SaveSiteFields(DatabaseName, SiteName, SitePassword);
        }
        return true;
    } catch (const Exception &error) {
        ShowError(error.message());
        return false;
    }
}

// Both ports are written whatever the type. Host is blanked for local and Path for anything but
// web, so changing from web to network clears the stored path but keeps the host.
void TSetupConnection::SaveConnectionFields(int connType, const QString &host, const QString &path)
{
    WriteIni(kConnection, QStringLiteral("TCP"), TcpPort);
    WriteIni(kConnection, QStringLiteral("HTTP"), HttpPort);
    WriteIni(kConnection, QStringLiteral("Type"), connType);
    WriteIni(kConnection, QStringLiteral("Host"), connType == coLocal ? QString() : host);
    WriteIni(kConnection, QStringLiteral("Path"), connType == coWeb ? path : QString());
}

// Name, site, database and engine are stored encoded. FxBeforeOpen decodes DatabaseName and
// DBtype, so a change of encoding here needs the same change there.
void TSetupConnection::SaveSiteFields(const QString &DatabaseName, const QString &SiteName, const QString &SitePassword)
{
    WriteIni(kConnection, QStringLiteral("Hotel_ID"), LetterPairEncode(QStringLiteral("0")));
    WriteIni(kConnection, QStringLiteral("Hotel_Name"), LetterPairEncode(SiteName));
    WriteSitePassword(SitePassword);
    WriteIni(kConnection, QStringLiteral("DatabaseName"), LetterPairEncode(DatabaseName));
    WriteIni(kConnection, QStringLiteral("DBtype"), LetterPairEncode(DbKind()));
}
