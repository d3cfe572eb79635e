#pragma once

// The backup options of the server's default database: whether to back up, the backup folder
// and the number of archives to keep (Settings rows 3, 4 and 5). Opening the dialog reads them,
// writing a missing row with its default; Ok writes all three (also while the box is unchecked,
// which only disables the folder and the count); Cancel and Esc write nothing.

#include <QDialog>

class QSpinBox;
class Tx11AdoConnection;
class Tx11BitBtn;
class Tx11CheckBox;
class Tx11EditButton;
class Tx11Form;
class Tx11Panel;

class TBackupOptions : public QDialog
{
    Q_OBJECT

public:
    // The connection is the default database's and must outlive the dialog; a closed one leaves
    // the controls at their design values, and Ok then fails with the engine's message.
    explicit TBackupOptions(Tx11AdoConnection &connection, QWidget *parent = nullptr);

    Tx11CheckBox *DoBackup() const { return m_doBackup; }
    Tx11EditButton *BackupPath() const { return m_path; }
    QSpinBox *BackupCount() const { return m_count; }
    Tx11Panel *Options() const { return m_options; }
    Tx11BitBtn *OkButton() const { return m_ok; }
    Tx11BitBtn *CancelButton() const { return m_cancel; }
    Tx11Form *Fx() const { return m_fx; }

    // The folder the folder dialog chose, as the edit shows it: with a trailing "/".
    static QString FolderText(const QString &chosen);

public Q_SLOTS:
    void Button_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FxBeforeOpen();
    void BackupPath_OnButtonClick();
    void SaveOptions();

    Tx11AdoConnection &m_connection;
    Tx11CheckBox *m_doBackup = nullptr;
    Tx11EditButton *m_path = nullptr;
    QSpinBox *m_count = nullptr;
    Tx11Panel *m_options = nullptr;
    Tx11BitBtn *m_ok = nullptr;
    Tx11BitBtn *m_cancel = nullptr;
    Tx11Form *m_fx = nullptr;
};

// Opens the default database, shows the dialog modally and frees it.
void ShowBackupOptions();
