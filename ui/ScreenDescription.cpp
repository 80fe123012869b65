// The screen-description reader: widget lines, property lines, nesting and the new root.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "platform/Files.h"
#include "ui/Parser.h"
#include "ui/VContainer.h"
#include "ui/WidgetManager.h"

// One load. Every widget it made and did not install is deleted when it ends, however it ends;
// deleting a widget clears the manager's slots that held it.
class WidgetManager::Loader {
public:
    // The file name is kept as a bare pointer, so the caller's string has to outlive the load.
    Loader(WidgetManager& manager, const char* fileName) : mManager(manager), mFileName(fileName) {}
    ~Loader() { Discard(); }

    bool Run(std::istream& stream);

private:
    // kGoOn asks Run for the next line; kInstalled and kFailed both end the load, with true and
    // false.
    enum class Step { kGoOn, kInstalled, kFailed };

    // Reads one line into mLine; false at the end of the file. An over-long line is an error.
    bool ReadLine(std::streambuf& input, bool& tooLong);
    Step Line();
    Step WidgetLine(const char* className, const char* rest);
    Step PropertyLine();
    Step Close();
    // The outermost widget: a container becomes the root, anything else is dropped.
    Step Outermost(VComponent* widget);
    // Puts a closed widget into the open one on top; what cannot be put there is deleted.
    void AddToTop(VComponent* widget);
    Step Fail(const char* why);
    void Discard();
    // The widget's post-load step (ApplyColorKey), with the manager told whose step it is.
    void PostLoad(VComponent* widget);

    WidgetManager& mManager;
    const char* mFileName;
    // Open widgets, outermost first, each not yet added to its parent; null stands for a line
    // whose class nobody knows.
    std::vector<VComponent*> mStack;
    // Set while the innermost open line has an unknown class. mCurrentWidget is null then, so
    // Close needs this flag to know that the next '}' belongs to that line and not to the widget
    // on top of mStack.
    bool mUnknownOpen = false;
    int mLineNumber = 0;
    std::string mLine;
};

bool WidgetManager::Loader::ReadLine(std::streambuf& input, bool& tooLong)
{
    mLine.clear();
    tooLong = false;
    int c = input.sbumpc();
    // Only an end before the first character means there is no line. A last line without a newline
    // is still returned, and the next call reports the end.
    if (c == std::char_traits<char>::eof())
        return false;
    for (; c != std::char_traits<char>::eof() && c != '\n'; c = input.sbumpc()) {
        // Never more than the longest line and its CR in memory.
        if (mLine.size() > size_t(kMaxLineLength)) {
            tooLong = true;
            return true;
        }
        mLine += char(c);
    }
    // The CR goes before the final length test. With the limit of 511 that the error message
    // names, 511 characters and a CR pass, while 512 characters without one are too long.
    if (!mLine.empty() && mLine.back() == '\r')
        mLine.pop_back();
    tooLong = mLine.size() > size_t(kMaxLineLength);
    return true;
}

bool WidgetManager::Loader::Run(std::istream& stream)
{
    std::streambuf* input = stream.rdbuf();
    bool tooLong = false;
    while (input != nullptr && ReadLine(*input, tooLong)) {
        // Lines past kMaxLines are not handled; the load then finishes as it does at the end of
        // the file.
        if (++mLineNumber > kMaxLines)
            break;
        if (tooLong)
            return Fail("a line longer than 511 characters") == Step::kInstalled;
        Step step = Step::kFailed;
        // A parser exception becomes an ordinary failure with the line number in the log, so a
        // malformed value ends this load and does not reach the caller.
        try {
            step = Line();
        } catch (const Parser::ReadException& error) {
            step = Fail(error.mWhat);
        }
        // The first installed root ends the load, and whatever follows it in the file is not read.
        if (step == Step::kInstalled)
            return true;
        if (step == Step::kFailed)
            return false;
    }
    // Anything still open here was never closed. It is only logged; the destructor deletes it, and
    // the result is still true, as it is for a file that gave no root.
    if (!mStack.empty() || mManager.mCurrentWidget != nullptr || mUnknownOpen) {
        gDebugLog << "Screen description " << LogEscapedPath(mFileName)
                  << ": the file ends inside a widget; nothing of it is kept" << '\n';
        gDebugLog.Flush();
    }
    return true;
}

WidgetManager::Loader::Step WidgetManager::Loader::Line()
{
    Parser parser(mLine.c_str());
    const char* first = parser.NextToken();
    if (first == nullptr)
        return Step::kGoOn;
    // The first character decides. An opening brace means nothing here: a widget is opened by its
    // class line and closed by '}'.
    switch (first[0]) {
    case '/':
    case '{':
    case '@':
    case '[': return Step::kGoOn;
    case '}': return Close();
    case '.': return PropertyLine();
    default: break;
    }
    if (std::strcmp(first, "Stringtable") == 0) {
        const char* name = parser.NextToken();
        // A missing or refused name skips the table, and the result of Load is not looked at, so a
        // string table cannot end the load.
        if (name != nullptr && Parser::IsSafeDataName(name, "string table"))
            mManager.mStringTable.Load((mManager.mFolder + name).GetText());
        return Step::kGoOn;
    }
    const String className(first);
    return WidgetLine(className.GetText(), parser.RestOfLine());
}

WidgetManager::Loader::Step WidgetManager::Loader::WidgetLine(const char* className, const char* rest)
{
    // A widget followed by another widget line before its close becomes that one's parent.
    if (mManager.mCurrentWidget != nullptr || mUnknownOpen) {
        // The stack after the push and the new widget both count. With the limit of 64, 62 stacked
        // widgets give 64 and pass, 63 give 65 and fail.
        if (mStack.size() + 2 > size_t(kMaxNesting))
            return Fail("widgets nested deeper than 64");
        mStack.push_back(mManager.mCurrentWidget);
        mManager.mCurrentWidget = nullptr;
        mUnknownOpen = false;
    }
    VComponent* widget = mManager.CreateWidget(className);
    if (widget == nullptr) {
        gDebugLog << "Screen description " << LogEscapedPath(mFileName) << ", line " << mLineNumber
                  << ": unknown class \"" << LogEscaped(className) << "\"" << '\n';
        gDebugLog.Flush();
        mUnknownOpen = true;
        return Step::kGoOn;
    }
    // The manager gets the widget before Init and the property parse, so that a refusal or an
    // exception leaves it where Discard finds and deletes it.
    mManager.mCurrentWidget = widget;
    widget->Init();
    if (!widget->ParsePropertyLine(rest))
        return Fail("a widget line was refused");
    return Step::kGoOn;
}

WidgetManager::Loader::Step WidgetManager::Loader::PropertyLine()
{
    std::vector<VComponent*>& pending = mManager.mPendingWidgets;
    // After a child has closed, mCurrentWidget is null and ApplyPropertyLine refuses the line. A
    // parent's properties therefore have to stand before its first child.
    if (pending.empty())
        return mManager.ApplyPropertyLine(mManager.mCurrentWidget, mLine.c_str()) ? Step::kGoOn
                                                                                  : Fail("a property line was refused");
    // Each pending widget gets the same line with its own position as index; "radio_buttons"
    // relies on position 0 coming first.
    for (size_t i = 0; i < pending.size(); ++i)
        if (!mManager.ApplyPropertyLine(pending[i], mLine.c_str(), int(i), -1))
            return Fail("a property line was refused");
    return Step::kGoOn;
}

WidgetManager::Loader::Step WidgetManager::Loader::Close()
{
    if (VComponent* widget = mManager.mCurrentWidget) {
        mManager.mCurrentWidget = nullptr;
        std::vector<VComponent*> pending;
        // The list is emptied before its widgets are handled, so the next widget line starts
        // without them and no widget deleted in AddToTop stays listed.
        pending.swap(mManager.mPendingWidgets);
        for (VComponent* listed : pending) {
            PostLoad(listed);
            // The current widget may be in the list itself; it is added once, further down.
            if (listed != widget)
                AddToTop(listed);
        }
        PostLoad(widget);
        if (mStack.empty())
            return Outermost(widget);
        AddToTop(widget);
        return Step::kGoOn;
    }
    if (mUnknownOpen) {
        // An unknown class's close ends only its own line.
        mUnknownOpen = false;
        return Step::kGoOn;
    }
    if (mStack.empty())
        return Step::kGoOn; // nothing open: the line means nothing
    // No line is open at the innermost level, so this '}' closes a parent whose children have
    // already closed.
    VComponent* closed = mStack.back();
    mStack.pop_back();
    if (closed == nullptr)
        return Step::kGoOn;
    if (mStack.empty())
        return Outermost(closed);
    PostLoad(closed);
    AddToTop(closed);
    return Step::kGoOn;
}

WidgetManager::Loader::Step WidgetManager::Loader::Outermost(VComponent* widget)
{
    // Both tests must pass, the kind and the cast. A dropped widget does not end the load, so a
    // later container can still become the root.
    auto* root = widget->GetKind() != VComponent::kKindComponent ? dynamic_cast<VContainer*>(widget) : nullptr;
    if (root == nullptr) {
        gDebugLog << "Screen description " << LogEscapedPath(mFileName) << ", line " << mLineNumber
                  << ": the outermost widget is no container and is dropped" << '\n';
        gDebugLog.Flush();
        delete widget;
        return Step::kGoOn;
    }
    mManager.InstallRoot(root);
    mManager.OnRootLoaded();
    return Step::kInstalled;
}

void WidgetManager::Loader::AddToTop(VComponent* widget)
{
    // The top is null when nothing is open or when the enclosing line has an unknown class, so the
    // children of an unknown class are dropped with it. A negative result from AddChild is a
    // refusal.
    VComponent* top = mStack.empty() ? nullptr : mStack.back();
    if (top != nullptr && top->AddChild(widget) >= 0)
        return;
    gDebugLog << "Screen description " << LogEscapedPath(mFileName) << ", line " << mLineNumber << ": \""
              << LogEscaped(widget->GetName()) << "\" closes into no container and is dropped" << '\n';
    gDebugLog.Flush();
    delete widget;
}

WidgetManager::Loader::Step WidgetManager::Loader::Fail(const char* why)
{
    gDebugLog << "Screen description " << LogEscapedPath(mFileName) << ", line " << mLineNumber << ": " << why
              << "; the load ends" << '\n';
    gDebugLog.Flush();
    return Step::kFailed;
}

void WidgetManager::Loader::PostLoad(VComponent* widget)
{
    // The outer values are saved and put back, so a post-load step that runs inside another one
    // leaves the outer one's log details intact. NoteUnboundChild reads them.
    const VComponent* outerWidget = mManager.mBindingWidget;
    const char* outerFile = mManager.mBindingFile;
    const int outerLine = mManager.mBindingLine;
    mManager.mBindingWidget = widget;
    mManager.mBindingFile = mFileName;
    mManager.mBindingLine = mLineNumber;
    widget->ApplyColorKey();
    mManager.mBindingWidget = outerWidget;
    mManager.mBindingFile = outerFile;
    mManager.mBindingLine = outerLine;
}

void WidgetManager::NoteUnboundChild(const VContainer* container, const char* name) const
{
    // Outside a post-load step there is no widget, file or line to name, so nothing is logged.
    if (mBindingWidget == nullptr)
        return;
    const String& owner = mBindingWidget->GetName();
    gDebugLog << "Screen description " << LogEscapedPath(mBindingFile) << ", line " << mBindingLine << ": \""
              << LogEscaped(owner) << "\" binds a widget \"" << LogEscaped(name) << "\" that is missing";
    if (container != nullptr && container != mBindingWidget)
        gDebugLog << " from \"" << LogEscaped(container->GetName()) << "\"";
    gDebugLog << '\n';
    gDebugLog.Flush();
}

void WidgetManager::Loader::Discard()
{
    // A widget joins its parent only when it closes and has left the stack, so nothing is deleted
    // twice. Null entries for unknown classes are harmless to delete.
    while (!mStack.empty()) {
        delete mStack.back();
        mStack.pop_back();
    }
    delete mManager.mCurrentWidget;
    mManager.mCurrentWidget = nullptr;
    mUnknownOpen = false;
}

bool WidgetManager::LoadScreenDescription(const char* fileName)
{
    std::ifstream stream;
    if (fileName == nullptr || fileName[0] == '\0' || !platform::OpenInput(stream, fileName, true)) {
        gDebugLog << "Screen description " << LogEscapedPath(fileName) << " could not be opened" << '\n';
        gDebugLog.Flush();
        return false;
    }
    return LoadScreenDescription(stream, fileName);
}

bool WidgetManager::LoadScreenDescription(std::istream& stream, const char* name)
{
    // The loader is local, so its destructor clears away the leftovers after Run has settled the
    // result.
    Loader loader(*this, name != nullptr ? name : "");
    return loader.Run(stream);
}

bool WidgetManager::ApplyPropertyLine(VComponent* widget, const char* line, int index, int extra)
{
    if (mCurrentWidget == nullptr || widget == nullptr)
        return false;
    Parser parser(line);
    const char* first = parser.NextToken();
    if (first == nullptr)
        return true;
    if (Parser::EndsWith(first, "add_radio_group")) {
        // The widget knows its group before it hears that it holds it.
        widget->SetRadioGroup(GetSlotCount());
        // GetSlotCount gave the index this append is about to fill. The order matters because
        // VButton::Notify ignores a slot that is not its own group. The group is kept for the
        // "get_radio_group" lines that follow.
        mCurrentRadioGroup = AppendSlot(widget);
        return true;
    }
    if (Parser::EndsWith(first, "get_radio_group")) {
        widget->SetRadioGroup(mCurrentRadioGroup);
        return true;
    }
    if (Parser::EndsWith(first, "radio_buttons")) {
        if (mPendingWidgets.empty())
            return true;
        // The first pending widget opens the group and starts as its holder; the others only join
        // it. State 1, a button's kStatePressed, is set directly, since the widget does not know
        // its group until the line after this block.
        if (index == 0) {
            mCurrentRadioGroup = AppendSlot(nullptr);
            SetSlot(widget, mCurrentRadioGroup);
            widget->SetState(1);
        }
        widget->SetRadioGroup(mCurrentRadioGroup);
        return true;
    }
    return widget->ParseProperty(line, index, extra);
}
