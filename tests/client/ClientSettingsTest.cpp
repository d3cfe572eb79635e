// The Settings table: the first load creates the client's rows with their defaults, stored
// values are read into the setup records by type, and saving writes invariant text that any
// workstation reads back.

#include "client/Client_Settings.h"
#include "client/Common_Client_Style.h"
#include "client/DM.h"
#include "client/UnitDataModule.h"
#include "core/Pellix11_IniFile.h"
#include "core/Common_Types_Setup.h"
#include "support/ClientTestSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

using vhtest::FakeServerScope;

class ClientSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TFieldDef &id = fields.Add(QStringLiteral("Setting_id"), ftInteger, 0, true);
        id.ProviderFlags |= pfInKey;
        fields.Add(QStringLiteral("Setting_name"), ftString, 100);
        fields.Add(QStringLiteral("Setting_value"), ftMemo);
        server.Link().Fake.SetTable(QStringLiteral("Settingdb"), fields, rows);
        server.Link().Recorder.Answer = [](const QString &, const QJsonArray &) { return QJsonArray{true}; };
        ASSERT_TRUE(DM().ConnectToServer());
    }

    // The stored rows by id: (name, value).
    QHash<int, QPair<QString, QVariant>> stored()
    {
        QHash<int, QPair<QString, QVariant>> byId;
        for (const QVariantList &row : server.Link().Fake.Rows(QStringLiteral("Settingdb")))
            byId.insert(row.at(0).toInt(), {row.at(1).toString(), row.at(2)});
        return byId;
    }

    vhtest::TraceLogScope folder;
    vhtest::ClientSetupScope setup;
    FakeServerScope server;
    TFieldDefs fields;
    QList<QVariantList> rows;
};

TEST_F(ClientSettings, FirstLoadCreatesTheRowsWithTheirDefaults)
{
    LoadAllSettings();
    const auto byId = stored();
    EXPECT_EQ(byId.size(), 34);
    for (const int id : ClientSettingIds()) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(byId.contains(id));
        const TSettingRowDef *row = FindSettingRowDef(id);
        EXPECT_EQ(byId[id].first, row->Name);
        EXPECT_EQ(byId[id].second.toString(), SettingValueText(SettingRowDefault(*row)));
    }
    EXPECT_EQ(byId[525].first, QStringLiteral("StrToFont"));
    EXPECT_EQ(byId[522].second.toString(), QStringLiteral("True"));
    EXPECT_EQ(SetupData.FirmInfo.FirmName, QStringLiteral("إسم المنشأة"));
    EXPECT_EQ(SetupData.Maincolor, 12184480);
    EXPECT_EQ(SetupData.fontbutton, QStringLiteral("Tahoma, 8"));
    EXPECT_EQ(SetupData.BorderSkinName, QStringLiteral("Air (internal)"));
    EXPECT_TRUE(SetupData.Flat);
    EXPECT_EQ(SetupData.CornerRadius, 22);
}

// Stored texts become the fields' types; an empty value or one that is not of the type gives the
// default and leaves the row as it was.
TEST_F(ClientSettings, StoredValuesAreReadByType)
{
    struct Case
    {
        const char *name;
        int id;
        QVariant stored;
        std::function<QVariant()> field;
        QVariant expected;
    };
    const Case cases[] = {
        {"empty colour gives the default", 517, QString(), [] { return QVariant(SetupData.Maincolor); }, 12184480},
        {"null colour gives the default", 518, QVariant(), [] { return QVariant(SetupData.Tocolor); }, 14931654},
        {"integer", 530, QStringLiteral("9"), [] { return QVariant(SetupData.CornerRadius); }, 9},
        {"integer that is not one", 531, QStringLiteral("eight"), [] { return QVariant(SetupData.Rounding); }, 8},
        {"Boolean in any case", 252, QStringLiteral("TRUE"), [] { return QVariant(SetupData.UseZakateRestriction); },
         true},
        {"Boolean False", 523, QStringLiteral("False"), [] { return QVariant(SetupData.Flat); }, false},
        {"amount with a point", 248, QStringLiteral("15.5"), [] { return QVariant(FirmInfo.Taxpercentage.toString()); },
         QStringLiteral("15.5")},
        {"amount written with a comma", 250, QStringLiteral("2,25"),
         [] { return QVariant(FirmInfo.Taxpercentage2.toString()); }, QStringLiteral("2.25")},
        {"Arabic text", 101, QStringLiteral("الرياض، حي النخيل"), [] { return QVariant(SetupData.FirmInfo.Address); },
         QStringLiteral("الرياض، حي النخيل")},
        {"read-only logo path", 536, QStringLiteral("/srv/logo.png"), [] { return QVariant(SetupData.LogoPath); },
         QStringLiteral("/srv/logo.png")},
    };
    for (const Case &c : cases)
        rows.append({c.id, FindSettingRowDef(c.id)->Name, c.stored});
    server.Link().Fake.SetTable(QStringLiteral("Settingdb"), fields, rows);
    LoadAllSettings();
    const auto byId = stored();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.field(), c.expected);
        EXPECT_EQ(byId[c.id].second, c.stored);
    }
}

// The database's appearance reaches [MainTheme] and, at the first load, puts on its skin; a later
// load changes [MainTheme] but leaves the skin on for this run.
TEST_F(ClientSettings, LoadWritesTheAppearanceToMainThemeAndPutsOnTheSkin)
{
    const auto load = [this](const QString &skin) {
        rows = {{529, FindSettingRowDef(529)->Name, skin}, {517, FindSettingRowDef(517)->Name, QStringLiteral("255")}};
        server.Link().Fake.SetTable(QStringLiteral("Settingdb"), fields, rows);
        LoadAllSettings();
    };
    TFormData data;
    FormData = &data;
    load(QStringLiteral("Office 2016 Black"));
    EXPECT_EQ(ReadIni(MainThemeSection, QStringLiteral("SetupData.BorderSkinName")).toString(),
              QStringLiteral("Office 2016 Black"));
    EXPECT_EQ(ReadIni(MainThemeSection, QStringLiteral("SetupData.Maincolor")).toString(), QStringLiteral("255"));
    EXPECT_TRUE(data.Active());
    EXPECT_EQ(data.SkinName(), QStringLiteral("Office 2016 Black"));

    load(QStringLiteral("Office 2013 White"));
    EXPECT_EQ(ReadIni(MainThemeSection, QStringLiteral("SetupData.BorderSkinName")).toString(),
              QStringLiteral("Office 2013 White"));
    EXPECT_EQ(data.SkinName(), QStringLiteral("Office 2016 Black")) << "the new skin waits for the next start";
    FormData = nullptr;
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// Saving writes invariant text, keeps an existing row's name, and a quote in a value reaches the
// table unchanged (nothing is built into a statement from it).
TEST_F(ClientSettings, SaveWritesInvariantTextAndKeepsNames)
{
    LoadAllSettings();
    SetupData.FirmInfo.FirmName = QStringLiteral("O'Brien & Sons");
    SetupData.fontbutton = QStringLiteral("Noto Sans, 9");
    SetupData.Transparent = false;
    FirmInfo.Taxpercentage = Money::fromString(QStringLiteral("15.25"));
    {
        vhtest::DefaultLocaleScope german(QLocale(QLocale::German));
        EXPECT_TRUE(SaveAllSettings());
    }
    const auto byId = stored();
    EXPECT_EQ(byId[100].second.toString(), QStringLiteral("O'Brien & Sons"));
    EXPECT_EQ(byId[248].second.toString(), QStringLiteral("15.25"));
    EXPECT_EQ(byId[522].second.toString(), QStringLiteral("False"));
    EXPECT_EQ(byId[525], qMakePair(QStringLiteral("StrToFont"), QVariant(QStringLiteral("Noto Sans, 9"))));
    for (const auto &call : server.Link().Recorder.Calls)
        EXPECT_NE(call.Method, QStringLiteral("TMethodAdmin.Exec")) << "a statement follows the apply";

    vhtest::ClientSetupScope fresh;
    LoadAllSettings();
    EXPECT_EQ(SetupData.FirmInfo.FirmName, QStringLiteral("O'Brien & Sons"));
    EXPECT_EQ(FirmInfo.Taxpercentage.toString(), QStringLiteral("15.25"));
    EXPECT_FALSE(SetupData.Transparent);
}

// A row the server refuses is logged and undone, the next row is saved on its own, and the save
// answers that not all was written.
TEST_F(ClientSettings, RefusedRowIsLoggedAndTheRestSaved)
{
    LoadAllSettings();
    server.Link().Fake.RefuseRow(QStringLiteral("Settingdb"), QStringLiteral("Setting_id"), 100,
                                 QStringLiteral("read-only row"));
    SetupData.FirmInfo.FirmName = QStringLiteral("New name");
    SetupData.FirmInfo.Address = QStringLiteral("New address");
    EXPECT_FALSE(SaveAllSettings());
    const auto byId = stored();
    EXPECT_EQ(byId[100].second.toString(), QStringLiteral("إسم المنشأة"));
    EXPECT_EQ(byId[101].second.toString(), QStringLiteral("New address"));
}

} // namespace
