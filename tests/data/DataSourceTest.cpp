#include "data/DataSource.h"

#include "core/Pellix11.h"
#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

#include <memory>

using namespace datatest;

namespace {

QStringList L(std::initializer_list<const char *> lines)
{
    QStringList out;
    for (const char *line : lines)
        out << QString::fromUtf8(line);
    return out;
}

// A null field becomes "-", so the log can tell a change of the whole record ("OnDataChange -")
// from a change of one field ("OnDataChange City").
QString FieldLabel(const TField *field)
{
    return field ? field->FieldName() : QStringLiteral("-");
}

// A link that writes every notification into a shared log, prefixed with its name.
class LogLink : public TDataLink
{
public:
    // The log is held by reference and shared between links, which is how the relative order of
    // several links becomes visible. It must outlive each link, since a link can still be notified
    // while other objects are torn down.
    LogLink(QStringList &log, QString name = QString()) : m_log(log), m_name(std::move(name)) {}

    // Runs after the line has been logged, so whatever the callback triggers appears below it.
    // Tests use it to destroy objects in the middle of a notification.
    std::function<void()> OnDataSetChanged;
    // Fields this link agrees to focus. It is empty by default, so a plain LogLink refuses each
    // request.
    QList<TField *> Focusable;

protected:
    // Active() is read at the moment of the call, so the 1 or 0 also proves that the link's state
    // was updated before it was notified.
    void ActiveChanged() override { Write(QStringLiteral("ActiveChanged %1").arg(Active())); }
    void DataSetChanged() override
    {
        Write(QStringLiteral("DataSetChanged"));
        if (OnDataSetChanged)
            OnDataSetChanged();
    }
    void RecordChanged(TField *field) override { Write(QStringLiteral("RecordChanged ") + FieldLabel(field)); }
    void EditingChanged() override { Write(QStringLiteral("EditingChanged %1").arg(Editing())); }
    void LayoutChanged() override { Write(QStringLiteral("LayoutChanged")); }
    void DataSetScrolled(int distance) override { Write(QStringLiteral("Scrolled %1").arg(distance)); }
    void UpdateData() override { Write(QStringLiteral("UpdateData")); }
    // Logs before answering, so a link that refuses still shows that it was asked.
    bool FocusControl(TField *field) override
    {
        Write(QStringLiteral("FocusControl ") + FieldLabel(field));
        return Focusable.contains(field);
    }

private:
    // With the name "first" a line reads "first FocusControl Name"; without a name no prefix or
    // space is added.
    void Write(const QString &line) { m_log << (m_name.isEmpty() ? line : m_name + QLatin1Char(' ') + line); }

    QStringList &m_log;
    QString m_name;
};

// The handlers write to the same log as the links, so the log shows whether links or source events
// come first. They keep a reference to it, so it must be alive whenever the source notifies.
void HookSource(TDataSource &source, QStringList &log)
{
    source.OnStateChange = [&log](TDataSource &s) {
        log << QStringLiteral("OnStateChange ") + Recorder::StateName(s.State());
    };
    source.OnDataChange = [&log](TDataSource &, TField *field) {
        log << QStringLiteral("OnDataChange ") + FieldLabel(field);
    };
    source.OnUpdateData = [&log](TDataSource &) { log << QStringLiteral("OnUpdateData"); };
}

class DataSourceTest : public ::testing::Test
{
protected:
    // Declaration order matters: ds refers into owners and source takes the address of ds, so
    // owners must be built first. Destruction runs backwards, so the source goes before its data
    // set.
    Owners owners;
    TClientDataSet &ds = owners.Data;
    TDataSource source{&ds};
    QStringList log;

    // Empties the log as it returns it, so each expectation covers only what happened since the
    // previous call. Tests also call it without using the result, to discard the notifications of
    // their setup.
    QStringList Take()
    {
        QStringList out = log;
        log.clear();
        return out;
    }
    TField *Field(const char *name) { return ds.FieldByName(QString::fromLatin1(name)); }
};

// ---- Order of notifications ----------------------------------------------------------------------

struct StepCase
{
    // The name appears in failure messages only. The action starts from the state the previous
    // step left behind, so steps can't be reordered or removed without changing later
    // expectations.
    const char *name;
    std::function<void(TClientDataSet &)> action;
    QStringList expected;
};

// In each step the link hears of a change before the matching source event runs. Posting, and
// moving off an insert, first ask for pending data with UpdateData, while cancelling does not.
TEST_F(DataSourceTest, LinksAndSourceEventsFollowEachOperationInOrder)
{
    HookSource(source, log);
    LogLink link(log);
    link.SetDataSource(&source);
    const StepCase steps[] = {
        {"open", [](TClientDataSet &d) { d.Open(); },
         L({"ActiveChanged 1", "OnStateChange dsBrowse", "OnDataChange -"})},
        {"scroll", [](TClientDataSet &d) { d.MoveBy(2); }, L({"Scrolled 2", "OnDataChange -"})},
        {"no move at the end",
         [](TClientDataSet &d) {
             // The cursor stands on the third record after the previous step, so Last moves it by
             // 1 to the fourth. Next can't go further and must log nothing, which leaves a single
             // "Scrolled 1". The later "Scrolled -3" is the way back from that fourth record to
             // the first.
             d.Last();
             d.Next();
         },
         L({"Scrolled 1", "OnDataChange -"})},
        {"edit", [](TClientDataSet &d) { d.Edit(); }, L({"EditingChanged 1", "OnStateChange dsEdit"})},
        {"field set", [](TClientDataSet &d) { d.FieldByName("City")->SetAsString("Abha"); },
         L({"RecordChanged City", "OnDataChange City"})},
        {"post", [](TClientDataSet &d) { d.Post(); },
         L({"UpdateData", "OnUpdateData", "EditingChanged 0", "OnStateChange dsBrowse", "DataSetChanged",
            "OnDataChange -"})},
        {"edit and cancel",
         [](TClientDataSet &d) {
             // Nothing was changed here, yet Cancel still ends with DataSetChanged, so controls
             // reload the record after editing is over.
             d.Edit();
             d.Cancel();
         },
         L({"EditingChanged 1", "OnStateChange dsEdit", "EditingChanged 0", "OnStateChange dsBrowse", "DataSetChanged",
            "OnDataChange -"})},
        {"insert", [](TClientDataSet &d) { d.Insert(); },
         L({"EditingChanged 1", "OnStateChange dsInsert", "DataSetChanged", "OnDataChange -"})},
        {"moving away drops the untouched insert", [](TClientDataSet &d) { d.First(); },
         L({"UpdateData", "OnUpdateData", "EditingChanged 0", "OnStateChange dsBrowse", "DataSetChanged",
            "OnDataChange -", "Scrolled -3", "OnDataChange -"})},
        {"delete", [](TClientDataSet &d) { d.Delete(); }, L({"DataSetChanged", "OnDataChange -"})},
        {"field hidden", [](TClientDataSet &d) { d.FieldByName("City")->SetVisible(false); },
         L({"LayoutChanged", "OnDataChange -"})},
        {"close", [](TClientDataSet &d) { d.Close(); },
         L({"ActiveChanged 0", "OnStateChange dsInactive", "OnDataChange -"})},
    };
    // Taking the log inside the check clears it even when the comparison fails, so one wrong step
    // doesn't spill its lines into the next.
    for (const StepCase &step : steps) {
        SCOPED_TRACE(step.name);
        step.action(ds);
        EXPECT_EQ(Take(), step.expected);
    }
}

// The link goes inactive before it stops editing, and no UpdateData appears, so closing does not
// ask controls for their pending text.
TEST_F(DataSourceTest, ClosingWhileEditingEndsEditingAfterTheClose)
{
    ds.Open();
    LogLink link(log);
    link.SetDataSource(&source);
    ds.Edit();
    Take();
    ds.Close();
    EXPECT_EQ(Take(), L({"ActiveChanged 0", "EditingChanged 0"}));
    EXPECT_FALSE(link.Editing());
}

TEST_F(DataSourceTest, DisabledSourceOrControlsPassNothingOn)
{
    ds.Open();
    LogLink link(log);
    link.SetDataSource(&source);
    Take();

    // To its links a disabled source looks like a closed data set, and State() reports dsInactive
    // although ds stays open.
    source.SetEnabled(false);
    EXPECT_EQ(Take(), L({"ActiveChanged 0"}));
    EXPECT_EQ(source.State(), dsInactive);
    ds.Next();
    ds.Edit();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(link.Editing());
    // The edit begun while the source was disabled is reported now. The link gets its current
    // state, not a replay: the skipped Next leaves no Scrolled line.
    source.SetEnabled(true);
    EXPECT_EQ(Take(), L({"ActiveChanged 1", "EditingChanged 1"}));
    // Returns to browse state, so that the Edit below is a real change of state again.
    ds.Cancel();
    Take();

    ds.DisableControls();
    ds.Next();
    ds.Edit();
    EXPECT_TRUE(log.isEmpty());
    // The held-back move and edit arrive as one EditingChanged and one general DataSetChanged, not
    // as "Scrolled 1". Unlike re-enabling the source, this brings no ActiveChanged, since the link
    // stayed active throughout.
    ds.EnableControls();
    EXPECT_EQ(Take(), L({"EditingChanged 1", "DataSetChanged"}));
}

TEST_F(DataSourceTest, ReadOnlyLinkNeverEditsAndAutoEditDecidesWhetherALinkMay)
{
    ds.Open();
    LogLink link(log);
    link.SetDataSource(&source);
    link.SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.Edit();
    EXPECT_FALSE(link.Editing()) << "a read-only link is not editing even while the data set is";
    ds.Cancel();

    link.SetReadOnly(false);
    // With AutoEdit off, a link that is not read-only still can't start an edit itself. The data
    // set must remain in browse state, not merely return false.
    source.SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
    source.SetAutoEdit(true);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(ds.State(), dsEdit);
}

// Links are asked in the order they were attached, and the first to accept ends the search, so
// "third" is missing from the first result. For City none accepts, so three lines are logged and
// the source returns false.
TEST_F(DataSourceTest, FocusControlAsksTheLinksUntilOneTakesIt)
{
    ds.Open();
    LogLink first(log, QStringLiteral("first"));
    LogLink second(log, QStringLiteral("second"));
    LogLink third(log, QStringLiteral("third"));
    for (LogLink *link : {&first, &second, &third})
        link->SetDataSource(&source);
    second.Focusable << Field("Name");
    Take();
    EXPECT_TRUE(source.FocusControl(Field("Name")));
    EXPECT_EQ(Take(), L({"first FocusControl Name", "second FocusControl Name"}));
    EXPECT_FALSE(source.FocusControl(Field("City")));
    EXPECT_EQ(Take().size(), 3);
}

// ---- Taking things apart while linked ---------------------------------------------------------------

TEST_F(DataSourceTest, DestroyedDataSetLeavesTheLinksInactive)
{
    // Held by pointer so that the data set can be destroyed while the source and link still exist.
    auto local = std::make_unique<Owners>();
    local->Data.Open();
    TDataSource localSource(&local->Data);
    LogLink link(log);
    link.SetDataSource(&localSource);
    local->Data.Edit();
    Take();

    // Destroying a data set in edit state gives links the same two lines as closing it. Both the
    // source and the link must then drop their pointer to it.
    local.reset();
    EXPECT_EQ(Take(), L({"ActiveChanged 0", "EditingChanged 0"}));
    EXPECT_EQ(localSource.DataSet(), nullptr);
    EXPECT_EQ(link.DataSet(), nullptr);
    EXPECT_EQ(localSource.State(), dsInactive);
    localSource.Edit(); // nothing to edit: no crash
    EXPECT_FALSE(link.Edit());
}

TEST_F(DataSourceTest, DestroyedSourceLeavesItsLinksInactiveAndUnlinked)
{
    ds.Open();
    auto local = std::make_unique<TDataSource>(&ds);
    LogLink link(log);
    link.SetDataSource(local.get());
    Take();
    local.reset();
    EXPECT_EQ(Take(), L({"ActiveChanged 0"}));
    EXPECT_EQ(link.DataSource(), nullptr);
    EXPECT_EQ(link.DataSet(), nullptr);
    ds.Next(); // the data set no longer knows the source
    EXPECT_TRUE(log.isEmpty());
}

// A callback may change the list of links while it is being walked, so the walk must cope with
// entries, or the source itself, disappearing.
TEST_F(DataSourceTest, HandlerMayDestroyTheSourceOrAnotherLinkWhileNotified)
{
    ds.Open();
    auto local = std::make_unique<TDataSource>(&ds);
    bool sourceEventRan = false;
    local->OnDataChange = [&](TDataSource &, TField *) { sourceEventRan = true; };
    LogLink killer(log, QStringLiteral("killer"));
    auto victim = std::make_unique<LogLink>(log, QStringLiteral("victim"));
    LogLink last(log, QStringLiteral("last"));
    killer.SetDataSource(local.get());
    victim->SetDataSource(local.get());
    last.SetDataSource(local.get());
    Take();

    // The victim is destroyed before its turn, so it logs nothing, and the link after it must
    // still be reached.
    killer.OnDataSetChanged = [&] { victim.reset(); };
    ds.Refresh();
    EXPECT_EQ(Take(), L({"killer DataSetChanged", "last DataSetChanged"}));

    // Here the source dies during the killer's own notification. Both links are told they are
    // inactive, and "last" gets no DataSetChanged because the round is abandoned.
    killer.OnDataSetChanged = [&] { local.reset(); };
    ds.Refresh();
    EXPECT_EQ(Take(), L({"killer DataSetChanged", "killer ActiveChanged 0", "last ActiveChanged 0"}));
    EXPECT_EQ(last.DataSource(), nullptr);
    // The first refresh may have set the flag, so it is cleared to make the last refresh the only
    // one judged.
    sourceEventRan = false;
    ds.Refresh();
    EXPECT_FALSE(sourceEventRan);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DataSourceTest, ChangingDataSetOrSourceShowsACloseThenAnOpen)
{
    ds.Open();
    Owners other;
    other.Data.Open();
    LogLink link(log);
    link.SetDataSource(&source);
    Take();
    // Both data sets are open, so only the 0 followed by 1 tells the link that its data was
    // replaced.
    source.SetDataSet(&other.Data);
    EXPECT_EQ(Take(), L({"ActiveChanged 0", "ActiveChanged 1"}));
    EXPECT_EQ(link.DataSet(), &other.Data);
    ds.Next();
    EXPECT_TRUE(log.isEmpty()) << "the old data set is no longer followed";

    TDataSource second(&ds);
    // A link belongs to one source at a time: attaching it to the second takes it out of the first
    // one's list, hence the counts 0 and 1.
    link.SetDataSource(&second);
    EXPECT_EQ(Take(), L({"ActiveChanged 0", "ActiveChanged 1"}));
    EXPECT_EQ(source.DataLinks().size(), 0);
    EXPECT_EQ(second.DataLinks().size(), 1);
}

// ---- TFieldDataLink ---------------------------------------------------------------------------------

// What a bound edit does with its link: show the field's text, write its own text back.
struct BoundEdit
{
    // The handlers set in the constructor capture this, so a BoundEdit must stay where it was
    // built and not be copied or moved.
    TFieldDataLink link;
    QString text;
    QStringList events;

    explicit BoundEdit(TDataSource &source, const char *fieldName)
    {
        // Without a field the text becomes empty and "show " is logged, which is how a closed data
        // set clears the control.
        link.OnDataChange = [this](TFieldDataLink &l) {
            text = l.Field() ? l.Field()->Text() : QString();
            events << QStringLiteral("show ") + text;
        };
        // Logs before SetText, so the attempt is recorded even if the field refuses the text by
        // throwing.
        link.OnUpdateData = [this](TFieldDataLink &l) {
            events << QStringLiteral("write ") + text;
            l.Field()->SetText(text);
        };
        link.OnActiveChange = [this](TFieldDataLink &l) { events << QStringLiteral("active %1").arg(l.Active()); };
        link.OnEditingChange = [this](TFieldDataLink &l) { events << QStringLiteral("editing %1").arg(l.Editing()); };
        // The handlers are already in place here, so notifications caused by attaching to an open
        // data set are recorded too.
        link.SetFieldName(QString::fromLatin1(fieldName));
        link.SetDataSource(&source);
    }
    // Imitates a keystroke: the text changes first, then Modified marks the link so that the next
    // post writes it. The field itself is untouched until then, and callers start editing through
    // link.Edit() beforehand.
    void Type(const QString &typed)
    {
        text = typed;
        link.Modified();
    }
    QStringList Take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
};

TEST_F(DataSourceTest, FieldLinkShowsItsFieldAndFollowsTheCursor)
{
    // Linked while the data set is closed, so the name can't be resolved yet; the field is found
    // when the data set opens.
    BoundEdit edit(source, "name");
    EXPECT_EQ(edit.link.Field(), nullptr);
    ds.Open();
    EXPECT_EQ(edit.link.Field(), Field("Name")) << "found without regard to case";
    EXPECT_EQ(edit.Take(), L({"show Ali", "active 1"}));
    ds.Next();
    EXPECT_EQ(edit.Take(), L({"show badr"}));
    ds.Edit();
    Field("City")->SetAsString("Abha");
    EXPECT_EQ(edit.Take(), L({"editing 1"})) << "another field's change is not shown";
    Field("Name")->SetAsString("Badr");
    EXPECT_EQ(edit.Take(), L({"show Badr"}));
    // Cancel restores the stored value, so the control goes from "Badr" back to "badr".
    ds.Cancel();
    EXPECT_EQ(edit.Take(), L({"editing 0", "show badr"}));
    ds.Close();
    EXPECT_EQ(edit.link.Field(), nullptr);
    EXPECT_EQ(edit.Take(), L({"show ", "active 0"}));

    BoundEdit nowhere(source, "Nobody");
    ds.Open();
    EXPECT_EQ(nowhere.link.Field(), nullptr) << "a name the data set does not have binds nothing";
    EXPECT_FALSE(nowhere.link.CanModify());
}

TEST_F(DataSourceTest, FieldLinkWritesTheTypedTextWhenTheRecordIsPosted)
{
    ds.Open();
    BoundEdit edit(source, "Name");
    BoundEdit city(source, "City");
    ASSERT_TRUE(edit.link.Edit());
    edit.Type(QStringLiteral("Alia"));
    EXPECT_TRUE(edit.link.IsModified());
    // Discards what linking, starting the edit and typing logged, so that only the effects of Post
    // are compared.
    edit.Take();
    city.Take();
    ds.Post();
    EXPECT_EQ(edit.Take(), L({"write Alia", "editing 0", "show Alia"}))
        << "the field's change is not echoed back while the link writes it";
    EXPECT_EQ(city.Take(), L({"editing 0", "show Riyadh"})) << "an unchanged control writes nothing";
    EXPECT_FALSE(edit.link.IsModified());
    EXPECT_EQ(owners.Name(), QStringLiteral("Alia"));

    // A text the field refuses stops the post; what was typed stays.
    edit.link.Edit();
    // The 25 characters are refused during the post, so the data set stays in dsEdit and the link
    // stays modified. The user could correct the text and post again.
    edit.Type(QString(25, QLatin1Char('x')));
    EXPECT_THROW(ds.Post(), Exception);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_TRUE(edit.link.IsModified());
    // Drops the modified mark and runs OnDataChange again. The refused text never reached the
    // field, so the control shows "Alia" from the earlier post.
    edit.link.Reset();
    EXPECT_FALSE(edit.link.IsModified());
    EXPECT_EQ(edit.text, QStringLiteral("Alia")) << "Reset shows the field's value again";
}

TEST_F(DataSourceTest, FieldLinkEditsOnlyWhenItsFieldCanBeModified)
{
    ds.Open();
    BoundEdit key(source, "Owner_id");
    // Read-only on the field blocks this one link; the name link below can still put the same data
    // set into edit state.
    Field("Owner_id")->SetReadOnly(true);
    EXPECT_FALSE(key.link.CanModify());
    EXPECT_FALSE(key.link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);

    BoundEdit name(source, "Name");
    EXPECT_TRUE(name.link.Edit());
    EXPECT_TRUE(name.link.Editing());
    EXPECT_FALSE(key.link.Editing()) << "the data set edits, but this field cannot";
    ds.Cancel();

    // Read-only on the data set blocks links whatever their field allows, so the name link that
    // could edit a moment ago is now refused.
    ds.SetReadOnly(true);
    EXPECT_FALSE(name.link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
}

} // namespace
