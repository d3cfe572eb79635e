#pragma once

// The connection dialog: edits the connection settings of the client's settings file, tests
// them against the server, stores them, and can ask the server to make a new database.
//
// Each test uses a connection of its own (never the data module's), opened and closed inside
// it, and takes the port fields of the checked type into TcpPort/HttpPort at once. "Ok" tests
// twice: first with the dialog's test site, which stores the ports, type, host and path; then
// with the user's empty site, which also stores the site and the database choice and closes the
// dialog with Accepted. "Create DB" tests with "New" and the master password and stores only the
// connection fields: the new database becomes the stored choice through "Ok".
//
// The master password field starts empty: it is the server's secret and is never shown.

#include <QDialog>

class Tx11BitBtn;
class Tx11Edit;
class Tx11Form;
class Tx11RadioButton;

class TSetupConnection : public QDialog
{
    Q_OBJECT

public:
    explicit TSetupConnection(QWidget *parent = nullptr);

    // True after a successful open and close of a connection with these values; with Save the
    // settings are written as described above. A failure shows its text and writes nothing.
    bool TestConnection(const QString &DatabaseName, const QString &SiteName, const QString &SitePassword, bool Save,
                        bool CreateNew);

    Tx11Form *Fx() const { return m_fx; }

public Q_SLOTS:
    // Ok, Cancel and Create DB.
    void Button_Click();

private:
    void FxBeforeOpen();
    void OkClick();
    void CreateDbClick();
    int CheckedType() const;
    // Takes the checked type's port into TcpPort or HttpPort and returns its host (empty for the
    // local machine and when no type is checked).
    QString TakeTypeFields();
    void SaveConnectionFields(int connType, const QString &host, const QString &path);
    void SaveSiteFields(const QString &DatabaseName, const QString &SiteName, const QString &SitePassword);
    QString DbKind() const;

    Tx11RadioButton *m_rrLocal = nullptr;
    Tx11RadioButton *m_rrNetwork = nullptr;
    Tx11RadioButton *m_rrWeb = nullptr;
    Tx11Edit *m_xTCP1 = nullptr;
    Tx11Edit *m_xTCP2 = nullptr;
    Tx11Edit *m_xHost2 = nullptr;
    Tx11Edit *m_xHTTP = nullptr;
    Tx11Edit *m_xHost3 = nullptr;
    Tx11Edit *m_xPath = nullptr;
    Tx11Edit *m_btnDbName = nullptr;
    Tx11RadioButton *m_rbIsAccess = nullptr;
    Tx11RadioButton *m_rbSQLServer = nullptr;
    Tx11Edit *m_txtMasterPassword = nullptr;
    Tx11BitBtn *m_btnOk = nullptr;
    Tx11BitBtn *m_btnCancel = nullptr;
    Tx11BitBtn *m_btnCreateDB = nullptr;
    Tx11Form *m_fx = nullptr;
};
