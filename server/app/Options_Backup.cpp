/*
 * Edits the backup rows of the Settings table in a dialog that works on a connection it does not
 * own. ShowBackupOptions opens the connection and runs the dialog; BeforeOpen then fills the
 * controls from the rows. Ok goes through Button_Click to SaveOptions, which writes the controls
 * back and closes the dialog only when every write went through. Reading and writing both look up
 * a row's definition by its SettingId, so they agree on its name.
 */
#include "server/app/Options_Backup.h"

#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "server/app/Dialog_Toolbar.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "server/storage/DBConnectionModule.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The result of the lookup is dereferenced unchecked, so the id must be one that has a row
// definition.
const TSettingRowDef &Row(int id)
{
    return *FindSettingRowDef(id);
}

// The row's value as a value of its type; the default when it is not one.
QVariant ReadRow(Tx11AdoConnection &connection, int id, const QVariant &defaultValue)
{
    // Filled with the default first because the conversion's result is not looked at: a count
    // stored as "abc" leaves the 10 that was passed in.
    QVariant value = defaultValue;
    SettingTextToValue(ReadSettingValue(connection, id, Row(id).Name, defaultValue).toString(), Row(id).Type, &value);
    return value;
}

} // namespace

TBackupOptions::TBackupOptions(Tx11AdoConnection &connection, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_connection(connection)
{
    setObjectName(QStringLiteral("BackupOptions"));
    setWindowTitle(QStringLiteral("Backup options"));

    auto *caption = NewBiControl<Tx11Panel>(this, "FormCap", QStringLiteral("خيارات النسخ الاحتياطية"),
                                            QStringLiteral("Backup options"));
    // The window is frameless and has no title bar to drag, so this panel takes over that part.
    caption->SetMovable(true);

    m_doBackup = NewBiControl<Tx11CheckBox>(this, "DoBackup", QStringLiteral("عمل نسخة احتياطية"),
                                            QStringLiteral("Do Backup"));
    m_options = new Tx11Panel(this);
    m_options->setObjectName(QStringLiteral("x11Panel1"));
    m_options->SetShowCaption(false);
    m_path = new Tx11EditButton(m_options);
    m_path->setObjectName(QStringLiteral("BackupPath"));
    m_path->setText(QStringLiteral("BackupPath"));
    m_path->OnButtonClick = [this](QObject *) { BackupPath_OnButtonClick(); };
    m_path->SetFixedSize(0); // as wide as the dialog allows
    m_count = new QSpinBox(m_options);
    m_count->setObjectName(QStringLiteral("BackupCount"));
    // A spin box stops at 99 unless told otherwise, which would cut a larger stored count.
    m_count->setRange(0, 9999);
    auto *fields = new QFormLayout(m_options);
    fields->addRow(NewBiControl<Tx11Label>(m_options, "x11Label1", QStringLiteral("مسار النسخة الاحتياطية"),
                                           QStringLiteral("Backup path")),
                   m_path);
    fields->addRow(NewBiControl<Tx11Label>(m_options, "x11Label2", QStringLiteral("عدد النسخ الاحتياطية"),
                                           QStringLiteral("Backup count")),
                   m_count);
    // Starts disabled; from the next line on the check box controls the panel.
    m_options->setEnabled(false);
    m_doBackup->SetControl(m_options);

    Tx11Panel *toolbar = NewOkCancelToolbar(this, m_ok, m_cancel);
    m_ok->setDefault(true);
    connect(m_ok, &QAbstractButton::clicked, this, &TBackupOptions::Button_Click);
    connect(m_cancel, &QAbstractButton::clicked, this, &TBackupOptions::Button_Click);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(caption);
    layout->addWidget(m_doBackup);
    layout->addWidget(m_options);
    layout->addStretch();
    layout->addWidget(toolbar);
    resize(460, 210);

    m_fx = NewBiControl<Tx11Form>(this, "Fx", QStringLiteral("خيارات النسخ الاحتياطية"),
                                  QStringLiteral("Backup options"));
    m_fx->SetOptions(FoAutoCenter);
    m_fx->BeforeOpen = [this](QObject *, bool &) { FxBeforeOpen(); };
    // Called last, when the options and the handler are in place.
    m_fx->Loaded();
}

QString TBackupOptions::FolderText(const QString &chosen)
{
    // "D:/Backup" becomes "D:/Backup/", while a root such as "D:/" stays as it is. An empty text
    // would become "/", so the caller filters out a cancelled choice first.
    return chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/');
}

void TBackupOptions::FxBeforeOpen()
{
    // Read at opening rather than in the constructor, so the dialog follows the reading order in
    // force when it is shown.
    m_fx->SetLanguage(IsRightToLeft() ? bdRightToLeft : bdLeftToRight);
    if (!m_connection.Connected())
        return;
    // Each read writes its missing row with the default.
    m_doBackup->SetChecked(ReadRow(m_connection, SettingId::DoBackup, false).toBool());
    m_path->setText(
        ReadRow(m_connection, SettingId::BackupPath, SettingRowDefault(Row(SettingId::BackupPath))).toString());
    // The spin box clamps to its range: a stored 20000 shows as 9999, and Ok then writes 9999.
    m_count->setValue(ReadRow(m_connection, SettingId::BackupCount, 10).toInt());
}

void TBackupOptions::BackupPath_OnButtonClick()
{
    // A widget also counts as disabled while its parent is, so this covers the panel being
    // switched off by the check box.
    if (!m_path->isEnabled())
        return;
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), m_path->text());
    if (!chosen.isEmpty())
        m_path->setText(FolderText(chosen));
}

void TBackupOptions::SaveOptions()
{
    // The rows are written one after another. When a later write fails, the earlier ones have
    // already been made; the dialog stays open with its values, and another Ok writes all three
    // again.
    try {
        m_connection.SetSetting(SettingId::DoBackup, Row(SettingId::DoBackup).Name, m_doBackup->Checked());
        // Kept relative to the program folder when it lies there (ProgramRelativePath).
        m_connection.SetSetting(SettingId::BackupPath, Row(SettingId::BackupPath).Name,
                                ProgramRelativePath(m_path->text()));
        m_connection.SetSetting(SettingId::BackupCount, Row(SettingId::BackupCount).Name, m_count->value());
    } catch (const std::exception &failure) {
        // The failure is handled here because Qt does not support exceptions passing through its
        // event loop.
        ShowError(ErrorText(failure));
        return;
    }
    accept();
}

void TBackupOptions::Button_Click()
{
    if (sender() == m_cancel)
        reject();
    else
        SaveOptions();
}

void TBackupOptions::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    // Other keys keep the usual dialog handling, such as Enter clicking the default button.
    QDialog::keyPressEvent(event);
}

void ShowBackupOptions()
{
    // Declared before the dialog so that it is destroyed after it: the dialog keeps a reference to
    // it.
    Tx11AdoConnection connection;
    ConnectSessionToDatabase(QString(), connection);
    TBackupOptions dialog(connection);
    dialog.exec();
}
