/*
 * Answers the questions of the user administration windows from plain values: which menu items a
 * node gets, whether a flag allows a command, how a deletion proceeds and whether a name may be
 * used. The results are enum values or message numbers, which separate functions turn into text in
 * the application's language. Where the server has a say, the caller passes the question as a
 * function, and it is called only after the local checks have passed.
 */
#include "client/admin/Groups_Users_Rules.h"

#include "core/Common_Types_Services.h"

#include <initializer_list>
#include <utility>

namespace {

// Numbers the texts by position, starting at 1. Inserting a text anywhere but at the end shifts
// the ids after it, and callers use those ids as plain numbers, such as GroupsUsersMessage(3).
TxBiStrings MessageTable(std::initializer_list<std::pair<const char16_t *, const char16_t *>> texts)
{
    TxBiStrings table;
    qint32 id = 0;
    for (const auto &[arabic, english] : texts)
        table.Add(++id, QString::fromUtf16(arabic), QString::fromUtf16(english), TxAddPolicy::Replace);
    return table;
}

} // namespace

const TxBiStrings &GroupsUsersMessages()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const TxBiStrings messages = MessageTable({
        {u"هذه المجموعة تحتوى على مجموعات أو مستخدمين", u"This Group contain groups or users"},
        {u"هذا السجل سيتم حذفه ", u"This record will be deleted : "},
        {u"ليس لديك الصلاحيات لاداء هذه الوظيفة", u"You don't have permission to do this task"},
        {u"لا يمكن حذف هذا السجل لوجود بيانات مرتبطة به", u"You can't delete this record it has related data"},
        {u"من فضلك اختر مجموعة او مستخدم أولا.", u"Please select user or group first."},
    });
    return messages;
}

QString GroupsUsersMessage(int id)
{
    return GroupsUsersMessages().GetText(id);
}

const TxBiStrings &GroupDetailsMessages()
{
    // The order is tied to GroupNameMessage, which returns 1 for a taken name and 2 for an invalid
    // one.
    static const TxBiStrings messages = MessageTable({
        {u"اسم المجموعة موجود مسبقا", u"Group name already Exist"},
        {u"اسم المجموعة غير صحيح", u"Invalid group name"},
    });
    return messages;
}

QString GroupDetailsMessage(int id)
{
    return GroupDetailsMessages().GetText(id);
}

const QList<TFlagCaption> &UserFlagCaptions()
{
    // An entry's position is its bit in Features: GEditPerm is at index 4 and so stands for 1 << 4
    // = 16. Reordering the entries would change the meaning of stored values.
    static const QList<TFlagCaption> captions = {
        {"GGAdd", u"اضافة / تعديل  مجموعة", u"Add/edit group"},  {"GGDelete", u"حذف مجموعة", u"Delete group"},
        {"GAddUser", u"اضافة / تعديل مستخدم", u"Add/edit user"}, {"GDeleteUser", u"حذف مستخدم", u"Delete user"},
        {"GEditPerm", u"تعديل الصلاحيات", u"Edit permissions"},  {"GViewUserLog", u"رؤية سجل مستخدم", u"View user log"},
    };
    return captions;
}

TAdminNode AdminNodeOf(bool selected, int parentId)
{
    if (!selected)
        return TAdminNode::None;
    return parentId != 0 ? TAdminNode::User : TAdminNode::Group;
}

TAdminMenuItems AdminMenuItems(TAdminNode node, const TzSecUsersPreviliges &flags)
{
    TAdminMenuItems items;
    // Without a node every item keeps its default of false.
    if (node == TAdminNode::None)
        return items;
    const bool group = node == TAdminNode::Group;
    items.AddGroup = group;
    items.AddUser = group;
    items.Delete = true;
    items.Modify = true;
    // The only item that depends on a flag here; the others are offered regardless, and
    // AdminCommandRefusal decides when the command is run.
    items.Log = !group && flags.CanViewUserLog;
    return items;
}

TAdminRefusal AdminCommandRefusal(TAdminCommand command, TAdminNode node, const TzSecUsersPreviliges &flags)
{
    const auto permission = [](bool granted) { return granted ? TAdminRefusal::None : TAdminRefusal::Permission; };
    switch (command) {
    case TAdminCommand::AddGroup:
        return permission(flags.CanAddGroup);
    case TAdminCommand::AddUser:
        return permission(flags.CanAddUser);
    case TAdminCommand::Delete:
        // A node that is not a group, None included, is measured by CanDelUser.
        return permission(node == TAdminNode::Group ? flags.CanDelGroup : flags.CanDelUser);
    case TAdminCommand::Modify:
        return flags.CanEditPerm ? TAdminRefusal::None : TAdminRefusal::PermissionEditing;
    // Needs no flag at this point, since AdminMenuItems already leaves the item out without
    // CanViewUserLog.
    case TAdminCommand::Log:
        break;
    }
    return TAdminRefusal::None;
}

QString AdminRefusalText(TAdminRefusal refusal)
{
    switch (refusal) {
    case TAdminRefusal::Permission:
        return GroupsUsersMessage(3);
    case TAdminRefusal::PermissionEditing:
        return LangErrorText(QStringLiteral("You have no premission to do this task"));
    case TAdminRefusal::None:
        break;
    }
    return QString();
}

QString ScreenRightRefusalText()
{
    return LangErrorText(QStringLiteral("You do not have permission to do this task"));
}

TDeleteDecision DecideDelete(bool hasChildren, const std::function<bool()> &serverAllows)
{
    // Tested first so that a node with children is refused without a call to the server.
    if (hasChildren)
        return TDeleteDecision::HasChildren;
    return serverAllows() ? TDeleteDecision::Ask : TDeleteDecision::NotDeletable;
}

QString DeleteQuestion(const QString &message, const QString &name)
{
    // With the message "Delete:" and the name "Sales" the result is "Delete:", a line break,
    // "Sales" and a line break.
    return message + u'\n' + name + u'\n';
}

bool IsAccountNameWellFormed(const QString &name)
{
    // Trimming serves only the blank test: "   " is refused, while " Sales " passes and keeps its
    // spaces. "a|b" is refused for the bar.
    return !name.trimmed().isEmpty() && !name.contains(u'|');
}

int GroupNameMessage(const QString &name, const std::function<bool()> &nameIsFree)
{
    // Must come before nameIsFree(), which would otherwise be asked about a blank name or one
    // holding "|".
    if (!IsAccountNameWellFormed(name))
        return 2;
    return nameIsFree() ? 0 : 1;
}
