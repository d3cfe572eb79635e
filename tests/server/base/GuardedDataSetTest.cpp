/*
 * Checks the guards that a Tx11AdoDataSet runs before Delete, Edit and Insert: the permission
 * flags, the lock column and the confirming question. Each test loads two rows from a packet held
 * in memory, sets the guard properties and starts an operation. Callbacks append questions,
 * messages and Before events to one list, so a single comparison shows both what happened and in
 * which order. A refused operation must throw and leave the dataset browsing.
 */
#include "core/Pellix11.h"
#include "server/base/Pellix11_AdoDB.h"

#include <gtest/gtest.h>

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Two rows, the second locked; the form's texts are "text <n>"; what the guards asked and showed
// is kept in order, and so is every Before event that ran.
struct GuardedRows
{
    Tx11AdoDataSet data;
    QStringList said;
    bool answer = true;

    explicit GuardedRows(bool withForm = true)
    {
        TDataPacket packet;
        packet.Fields.Add(U("Name"), ftString);
        packet.Fields.Add(U("Locked"), ftBoolean);
        packet.Rows = {{U("open"), false}, {U("closed"), true}};
        data.SetData(packet);
        if (withForm)
            data.FormText = [](int number) { return U("text %1").arg(number); };
        // This lambda and the ones below capture this, so the fixture has to stay at the address
        // where it was constructed; a copy would keep writing to the first object's list.
        data.Confirm = [this](const QString &question) {
            said << U("? ") + question;
            return answer;
        };
        // The captured pointer is the address of the event slot itself, which lets one lambda body
        // tell the three events apart.
        for (auto *event : {&data.BeforeDelete, &data.BeforeEdit, &data.BeforeInsert})
            *event = [this, event](TDataSet &) {
                said << (event == &data.BeforeDelete     ? U("BeforeDelete")
                             : event == &data.BeforeEdit ? U("BeforeEdit")
                                                         : U("BeforeInsert"));
            };
        SetErrorDisplayHook([this](const QString &text) { said << U("! ") + text; });
        data.Open();
    }
    // The hook is set outside the dataset and points to this object, so it has to go before the
    // list does; a later message would otherwise write into a destroyed fixture.
    ~GuardedRows() { SetErrorDisplayHook(nullptr); }
};

enum Operation { Delete, Edit, Insert };

TEST(GuardedDataSet, GuardsRunInOrderBeforeTheEvents)
{
    struct Case
    {
        const char *name;
        Operation operation;
        int row; // 1 open, 2 locked
        bool allowDelete, allowInsert, confirm, answer;
        bool refused;
        QStringList said;
    };
    const Case cases[] = {
        {"an open row without a question is deleted at once",
         Delete,
         1,
         true,
         true,
         false,
         true,
         false,
         {U("BeforeDelete")}},
        {"delete forbidden: nothing asked or shown", Delete, 2, false, true, true, true, true, {}},
        {"locked row: the lock message, no question", Delete, 2, true, true, true, true, true, {U("! text 7")}},
        {"unlocked row goes on to the question",
         Delete,
         1,
         true,
         true,
         true,
         true,
         false,
         {U("? text 9"), U("BeforeDelete")}},
        {"answered No", Delete, 1, true, true, true, false, true, {U("? text 9")}},
        {"a locked row cannot be edited", Edit, 2, true, true, false, true, true, {U("! text 7")}},
        {"an open row can", Edit, 1, false, false, true, false, false, {U("BeforeEdit")}},
        {"insert forbidden", Insert, 1, true, false, true, true, true, {}},
        {"insert allowed", Insert, 2, false, true, true, false, false, {U("BeforeInsert")}},
    };
    for (const Case &c : cases) {
        // A case may delete a row and adds to the list of what was said, so each one starts from
        // new data.
        GuardedRows rows;
        rows.data.LockedField = U("Locked");
        rows.data.LockedMsgID = 7;
        rows.data.ConfirmMsgID = 9;
        rows.data.ConfirmDel = c.confirm;
        rows.data.AllowDelete = c.allowDelete;
        rows.data.AllowInsert = c.allowInsert;
        rows.answer = c.answer;
        rows.data.SetRecNo(c.row);
        const int before = rows.data.RecordCount();
        const auto run = [&] {
            switch (c.operation) {
            case Delete:
                rows.data.Delete();
                break;
            case Edit:
                rows.data.Edit();
                break;
            case Insert:
                rows.data.Insert();
                break;
            }
        };
        if (c.refused) {
            EXPECT_THROW(run(), EAbort) << c.name;
            EXPECT_EQ(rows.data.State(), dsBrowse) << c.name;
        } else {
            EXPECT_NO_THROW(run()) << c.name;
        }
        // A permitted delete takes the count from 2 to 1. An insert leaves it at 2, as the new row
        // has not been posted.
        EXPECT_EQ(rows.data.RecordCount(), before - (c.operation == Delete && !c.refused ? 1 : 0)) << c.name;
        EXPECT_EQ(rows.said, c.said) << c.name;
    }
}

TEST(GuardedDataSet, WithoutAFormTheLockSaysSo)
{
    // With no FormText callback the lock still refuses the edit, but a fixed sentence takes the
    // place of the numbered text.
    GuardedRows rows(false);
    rows.data.LockedField = U("Locked");
    rows.data.SetRecNo(2);
    EXPECT_THROW(rows.data.Edit(), EAbort);
    EXPECT_EQ(rows.said, QStringList{U("! Can't find Tx11Form component in the form!.")});
}

TEST(GuardedDataSet, ALockColumnTheRowsDoNotHaveFails)
{
    GuardedRows rows;
    rows.data.LockedField = U("Missing");
    // A lock column that cannot be found must stop the edit, not leave the row unguarded, and the
    // failure comes before the dataset changes state.
    EXPECT_THROW(rows.data.Edit(), Exception);
    EXPECT_EQ(rows.data.State(), dsBrowse);
}

} // namespace
