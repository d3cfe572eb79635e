/*
 * Gathers the database server choices and the master password in a wizard and passes them to
 * SaveServerDbSettings when the wizard finishes. The constructor adds the password row to the
 * inherited engine page, then hands the base class the two pages built here. The folder picked in
 * Browse_Click waits in m_folder until FinishWizard copies it into m_settings for etAccess.
 * ShowServerDbSettings decides whether the wizard is needed and deletes it after its modal run.
 */
#include "server/app/SetUp_Server_db.h"

#include "core/Pellix11.h"
#include "server/storage/Connection_Wizard.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>

TSetUpServerdb::TSetUpServerdb(QWidget *parent)
    : TConnectionWizard("SetUpServerdb", QStringLiteral("إعدادات خادم قاعدة البيانات"),
                        QStringLiteral("Database Server Settings"), parent)
{
    // Empty: the stored master password stays unless a new one is typed.
    m_masterPassword = new QLineEdit;
    m_masterPassword->setObjectName(QStringLiteral("txtMasterPassword"));
    m_masterPassword->setEchoMode(QLineEdit::Password);
    auto *master = new QFormLayout;
    auto *label = new Tx11Label;
    label->setObjectName(QStringLiteral("lMasterPassword"));
    label->SetCaption_a(QStringLiteral("كلمة السر الرئيسية"));
    label->SetCaption_e(QStringLiteral("Master Password"));
    label->SetTransparent(true);
    master->addRow(label, m_masterPassword);
    EnginePageLayout()->addLayout(master);
    // C++ leaves the order in which the two builders run open, so neither may come to rely on the
    // other.
    FinishBuilding(BuildReadyPage(), BuildFolderPage());
}

QWidget *TSetUpServerdb::BuildReadyPage()
{
    Tx11Panel *page = MakePage("Page3_S", QStringLiteral("اضغط على التالى او حفظ"),
                               QStringLiteral("Press Next Or Finish"));
    // The cast is not tested, so MakePage must keep giving its pages a box layout.
    qobject_cast<QBoxLayout *>(page->layout())->addStretch();
    return page;
}

QWidget *TSetUpServerdb::BuildFolderPage()
{
    Tx11Panel *page = MakePage("page2_A", QStringLiteral("اضغط على التالى او حفظ"),
                               QStringLiteral("Press Next Or Finish"));
    auto *group = new Tx11GroupBox(page);
    group->setObjectName(QStringLiteral("gbMigrateAccessTOAccess"));
    m_folder = new QLineEdit(group);
    m_folder->setObjectName(QStringLiteral("xDBPath_A_2"));
    // Read-only, so that a path the user sets comes through Browse_Click and carries its closing
    // slash.
    m_folder->setReadOnly(true);
    Tx11BitBtn *browse = MakeButton(group, "btnNewAccessDataPath2", QStringLiteral("..."), QStringLiteral("..."));
    connect(browse, &QAbstractButton::clicked, this, &TSetUpServerdb::Browse_Click);
    auto *row = new QHBoxLayout;
    row->addWidget(m_folder);
    row->addWidget(browse);
    auto *label = new Tx11Label(group);
    label->setObjectName(QStringLiteral("DBPath_A_2"));
    label->SetCaption_a(QStringLiteral("مسار قاعدة البيانات"));
    label->SetCaption_e(QStringLiteral("Database Path"));
    label->SetTransparent(true);
    (new QFormLayout(group))->addRow(label, row);
    auto *layout = qobject_cast<QBoxLayout *>(page->layout());
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

void TSetUpServerdb::Browse_Click()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, BiText(QStringLiteral("اختر مسار قاعدة البيانات"), QStringLiteral("Select database path")),
        AppPaths().AppPath + QStringLiteral("Data/"));
    // A cancelled dialog returns an empty text, and the folder picked earlier then stays. A choice
    // of /srv/data is kept as /srv/data/.
    if (!folder.isEmpty())
        m_folder->setText(folder + u'/');
}

bool TSetUpServerdb::FinishWizard()
{
    // For other engines the folder field is ignored and DataPath keeps what m_settings already
    // holds.
    if (m_settings.EngineType == etAccess)
        m_settings.DataPath = m_folder->text();
    QString error;
    if (SaveServerDbSettings(m_settings, m_masterPassword->text(), &error))
        return true;
    ShowError(error);
    return false;
}

bool ShowServerDbSettings(bool force)
{
    if (!force && ServerDbSettingsStored())
        return true;
    // The QPointer turns null if the dialog is destroyed during exec, so the delete below then
    // does nothing instead of freeing it twice.
    QPointer<TSetUpServerdb> form = new TSetUpServerdb;
    const bool accepted = form->exec() == QDialog::Accepted;
    delete form.data();
    return accepted;
}
