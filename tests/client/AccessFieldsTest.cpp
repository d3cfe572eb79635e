// A field made at run time takes the class its engine asks for.

#include "client/Access_Fields.h"
#include "client/Server_Calls.h"
#include "data/ClientDataSet.h"
#include "data/Fields.h"

#include <gtest/gtest.h>

namespace {

// Sets the global IsAccess for one scope and puts the saved value back on destruction, so a fatal
// assertion that returns early from the test cannot leak the engine choice into later tests.
class EngineScope
{
public:
    explicit EngineScope(bool access) : m_saved(IsAccess) { IsAccess = access; }
    ~EngineScope() { IsAccess = m_saved; }

private:
    bool m_saved;
};

TEST(AccessFields, RunTimeFieldClassByEngine)
{
    struct Case
    {
        const char *name;
        bool access;
        // The server class counts only when IsAccess is false and it is not empty: with false,
        // TWideMemoField and TStringField give ftString, while an empty sqlClass falls back to
        // accessClass.
        QString accessClass, sqlClass;
        TFieldType type; // ftUnknown: nothing is made
    };
    const Case cases[] = {
        {"wide text on the file engine", true, QStringLiteral("TWideStringField"), QString(), ftString},
        {"wide text without a server class", false, QStringLiteral("TWideStringField"), QString(), ftString},
        {"memo on the file engine", true, QStringLiteral("TWideMemoField"), QStringLiteral("TStringField"), ftMemo},
        {"text on the server engine", false, QStringLiteral("TWideMemoField"), QStringLiteral("TStringField"),
         ftString},
        {"small integer, any letter case", false, QString(), QStringLiteral("tsmallintfield"), ftSmallint},
        {"exact amount", true, QStringLiteral("TBCDField"), QString(), ftCurrency},
        {"unknown class", true, QStringLiteral("TGraphicField"), QString(), ftUnknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before AddPersistentField runs, as the engine is not among its arguments.
        EngineScope engine(c.access);
        TClientDataSet dataSet;
        TField *field = AddPersistentField(dataSet, QStringLiteral("Name_e"), c.accessClass, c.sqlClass, 50);
        if (c.type == ftUnknown) {
            EXPECT_EQ(field, nullptr);
            // A refused class must also leave no half-made field in the data set.
            EXPECT_EQ(dataSet.FieldCount(), 0);
            continue;
        }
        // Fatal, because the checks below dereference the pointer.
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->DataType(), c.type);
        EXPECT_EQ(field->DataSet(), &dataSet);
        EXPECT_EQ(field->FieldName(), QStringLiteral("Name_e"));
        EXPECT_EQ(field->FieldKind(), fkData);
        // The requested 50 holds for text only; a memo, smallint or currency field reports 0.
        EXPECT_EQ(field->Size(), c.type == ftString ? 50 : 0);
    }
}

} // namespace
