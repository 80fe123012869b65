// The GTK 3 back end of the dialogs: a window of native widgets placed where the resource says.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/Dialog.h"
#include "platform/EscapedText.h"

namespace platform {

namespace {

// Resource texts mark their access keys with "&"; GTK with "_" ("&&" is a plain "&").
std::string Mnemonic(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The pair is tested before the single "&", and the extra step skips its second half.
        // "Save && E&xit" becomes "Save & E_xit".
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
        } else if (text[i] == '&') {
            out += '_';
        } else if (text[i] == '_') {
            // GTK shows a doubled underscore as one, so an underscore in the text does not turn
            // into an access key.
            out += "__";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Returns a new pixbuf that the caller must unref, or null when there is no such icon.
GdkPixbuf* PixbufOf(HICON icon)
{
    int width = 0;
    int height = 0;
    const uint32_t* pixels = IconPixels(icon, &width, &height);
    if (pixels == nullptr)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (pixbuf == nullptr)
        return nullptr;
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    // A pixbuf row may be padded to more than width * 4 bytes, so rows are stepped by the stride,
    // while the icon's own pixels are packed.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            guchar* out = rows + size_t(y) * size_t(stride) + size_t(x) * 4;
            // The pixbuf wants the bytes in the order red, green, blue, alpha: 0x80FF4020 is
            // written as FF 40 20 80.
            out[0] = guchar(p >> 16);
            out[1] = guchar(p >> 8);
            out[2] = guchar(p);
            out[3] = guchar(p >> 24);
        }
    return pixbuf;
}

bool StartGtk()
{
    // -1 means not tried yet. GTK is started once and the answer kept, so a failed start stays
    // failed for the life of the process.
    static int started = -1;
    if (started < 0)
        started = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    return started == 1;
}

// Mirrors one dialog's model in GTK widgets. A signal goes to a static handler, from there to the
// dialog's User calls, and the changed model comes back through ItemChanged to set the widget.
// mSyncing breaks that circle.
class GtkHost final : public DialogHost {
public:
    ~GtkHost() override
    {
        // Destroying the window destroys the widgets in it, so the pointers in mWidgets and
        // mIconImages need no release of their own.
        if (mWindow != nullptr)
            gtk_widget_destroy(mWindow);
        if (mCss != nullptr)
            g_object_unref(mCss);
    }

    bool Build(Dialog& dialog) override
    {
        // Comes first because the signal handlers, AddWidget and IconChanged all reach the dialog
        // through it.
        mDialog = &dialog;
        const DialogResource& resource = dialog.GetResource();
        mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        if (mWindow == nullptr)
            return false;
        gtk_window_set_title(GTK_WINDOW(mWindow), resource.title.c_str());
        gtk_window_set_resizable(GTK_WINDOW(mWindow), FALSE);
        gtk_window_set_modal(GTK_WINDOW(mWindow), TRUE);
        gtk_window_set_position(GTK_WINDOW(mWindow), GTK_WIN_POS_CENTER);
        // The handlers get this host as their data. That holds because the destructor destroys the
        // window, and with it the connections.
        g_signal_connect(mWindow, "delete-event", G_CALLBACK(OnDelete), this);
        g_signal_connect(mWindow, "window-state-event", G_CALLBACK(OnWindowState), this);
        g_signal_connect(mWindow, "key-press-event", G_CALLBACK(OnKey), this);

        // The dialog font: "MS Sans Serif" is drawn with Liberation Sans of the same size.
        mCss = gtk_css_provider_new();
        const std::string css =
            "* { font-family: \"Liberation Sans\"; font-size: " + std::to_string(resource.pointSize) + "pt; }";
        gtk_css_provider_load_from_data(mCss, css.c_str(), -1, nullptr);

        if (resource.systemMenu) {
            // GTK windows have no system menu of their own: a menu button in the title bar holds it.
            GtkWidget* bar = gtk_header_bar_new();
            gtk_header_bar_set_title(GTK_HEADER_BAR(bar), resource.title.c_str());
            gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
            mMenuButton = gtk_menu_button_new();
            gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), mMenuButton);
            gtk_window_set_titlebar(GTK_WINDOW(mWindow), bar);
            // The dialog does not know this host until Build has returned, so the first popup is
            // filled by a direct call.
            if (Menu* menu = SystemMenuOf(dialog))
                MenuChanged(*menu);
        }

        RECT client;
        dialog.GetClientRect(&client);
        GtkWidget* fixed = gtk_fixed_new();
        // The client rectangle starts at 0, 0, so right and bottom are its size.
        gtk_widget_set_size_request(fixed, client.right, client.bottom);
        gtk_container_add(GTK_CONTAINER(mWindow), fixed);
        for (const auto& item : dialog.Items())
            AddWidget(GTK_FIXED(fixed), *item);
        // After the controls are added, since it styles the widgets that exist at that moment.
        Style(mWindow);
        // Also after the controls: it fills the image widgets that AddWidget collected.
        IconChanged();
        return true;
    }

    void* NativeWindow() override { return mWindow; }

    void Run(Dialog& dialog) override
    {
        // Ties the window to the parent dialog's, so the window manager keeps it above. A parent
        // that is not being shown has no host, and the link is left out.
        if (DialogHost* parent = HostOf(dialog.GetParent()); parent != nullptr && parent->NativeWindow() != nullptr)
            gtk_window_set_transient_for(GTK_WINDOW(mWindow), GTK_WINDOW(parent->NativeWindow()));
        gtk_widget_show_all(mWindow);
        // Skipped when OnInitDialog returned FALSE.
        if (FocusFirst(dialog) && mFirstFocus != nullptr)
            gtk_widget_grab_focus(mFirstFocus);
        // Waits for an event, handles it and tests again, so EndDialog called from a handler takes
        // effect once that handler returns. A dialog opened from a handler runs its own loop
        // inside this one.
        while (!dialog.IsEnded())
            gtk_main_iteration_do(TRUE);
        gtk_widget_hide(mWindow);
        // Handles what is still waiting, without blocking, so the hiding is processed before the
        // host is destroyed.
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }

    void ItemChanged(DialogItem& item) override
    {
        auto found = mWidgets.find(&item);
        if (found == mWidgets.end())
            return;
        GtkWidget* widget = found->second;
        // The setters below emit "changed" and "toggled" just as the user's actions do. Without
        // the flag, setting a check box from the program would count as a click and toggle the
        // model back.
        mSyncing = true;
        switch (item.GetKind()) {
        case ControlKind::kComboBox: {
            GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(widget);
            GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
            // The model's entries are only ever appended, so an equal count means an equal list
            // and the rows need no refill.
            if (gtk_tree_model_iter_n_children(model, nullptr) != item.GetCount()) {
                gtk_combo_box_text_remove_all(combo);
                for (const std::string& entry : item.GetEntries())
                    gtk_combo_box_text_append_text(combo, entry.c_str());
            }
            // CB_ERR is -1, which is also GTK's value for no active row.
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), item.GetCurSel());
            GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
            // Compared after the row is set, because choosing a row writes its text into the
            // field. Text the user is typing already matches the model and is left alone.
            if (std::string(gtk_entry_get_text(GTK_ENTRY(entry))) != item.GetEditText())
                gtk_entry_set_text(GTK_ENTRY(entry), item.GetEditText().c_str());
            break;
        }
        case ControlKind::kCheckBox:
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), item.GetCheck() == BST_CHECKED);
            break;
        default: break;
        }
        mSyncing = false;
    }

    void MenuChanged(Menu& menu) override
    {
        if (mMenuButton == nullptr)
            return;
        // The popup is built anew from the whole list at each change and takes the place of the
        // former one.
        GtkWidget* popup = gtk_menu_new();
        for (const Menu::Item& item : menu.Items()) {
            GtkWidget* entry = nullptr;
            if (item.flags == MF_SEPARATOR) {
                entry = gtk_separator_menu_item_new();
            } else {
                entry = gtk_menu_item_new_with_mnemonic(Mnemonic(item.text).c_str());
                // The command number itself is stored in the pointer, so there is nothing to free;
                // OnMenuItem turns it back.
                g_object_set_data(G_OBJECT(entry), "command", GUINT_TO_POINTER(item.id));
                g_signal_connect(entry, "activate", G_CALLBACK(OnMenuItem), this);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(popup), entry);
        }
        // Menu items start hidden and would not appear in the popup otherwise.
        gtk_widget_show_all(popup);
        gtk_menu_button_set_popup(GTK_MENU_BUTTON(mMenuButton), popup);
    }

    void IconChanged() override
    {
        if (mDialog == nullptr || mWindow == nullptr)
            return;
        GList* icons = nullptr;
        // The big icon goes first, then the small one; an icon that is not set or no longer exists
        // is left out. With neither, the list stays null.
        for (int big = 1; big >= 0; --big)
            if (GdkPixbuf* pixbuf = PixbufOf(mDialog->GetIcon(big)))
                icons = g_list_append(icons, pixbuf);
        gtk_window_set_icon_list(GTK_WINDOW(mWindow), icons);
        // The window holds its own references to the pixbufs, so ours are dropped here, and then
        // the list's nodes.
        for (GList* i = icons; i != nullptr; i = i->next)
            g_object_unref(i->data);
        g_list_free(icons);
        for (GtkWidget* image : mIconImages)
            if (GdkPixbuf* pixbuf = PixbufOf(mDialog->GetIcon(TRUE))) {
                gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf);
                g_object_unref(pixbuf);
            }
    }

    void IconicChanged(bool iconic) override
    {
        // mIconic is what the window last reported. When the user minimised it, the report has
        // already set the flag and no request goes back; when the program did, the two differ and
        // the window is asked.
        if (mWindow == nullptr || iconic == mIconic)
            return;
        if (iconic)
            gtk_window_iconify(GTK_WINDOW(mWindow));
        else
            gtk_window_deiconify(GTK_WINDOW(mWindow));
    }

private:
    void AddWidget(GtkFixed* fixed, DialogItem& item)
    {
        const RECT& r = item.GetRect();
        const int width = r.right - r.left;
        int height = r.bottom - r.top;
        GtkWidget* widget = nullptr;
        bool focusable = false;
        switch (item.GetKind()) {
        case ControlKind::kPushButton:
        case ControlKind::kDefPushButton:
            widget = gtk_button_new_with_mnemonic(Mnemonic(item.GetWindowText()).c_str());
            g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), this);
            if (item.GetKind() == ControlKind::kDefPushButton) {
                // GTK accepts a widget as the window's default only if it can be one, so this
                // precedes the next call.
                gtk_widget_set_can_default(widget, TRUE);
                gtk_window_set_default(GTK_WINDOW(mWindow), widget);
            }
            focusable = true;
            break;
        // A combo box is limited to 14 dialog units in height: with a base height of 13 that is 13
        // * 14 / 8 = 22 pixels, so a resource height of 100 pixels becomes 22, while a smaller one
        // stays.
        case ControlKind::kComboBox: {
            widget = gtk_combo_box_text_new_with_entry();
            GtkWidget* entry = gtk_bin_get_child(GTK_BIN(widget));
            // Enter in the text field presses the default button.
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), this);
            // The resource's height includes the open list; the closed box is one line.
            height = std::min(height, mDialog->GetBaseUnitY() * 14 / 8);
            focusable = true;
            break;
        }
        case ControlKind::kCheckBox:
            widget = gtk_check_button_new_with_mnemonic(Mnemonic(item.GetWindowText()).c_str());
            g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), this);
            focusable = true;
            break;
        case ControlKind::kLabel:
            widget = gtk_label_new_with_mnemonic(Mnemonic(item.GetWindowText()).c_str());
            gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
            break;
        case ControlKind::kGroupBox:
            widget = gtk_frame_new(item.GetWindowText().empty() ? nullptr : item.GetWindowText().c_str());
            break;
        case ControlKind::kIcon:
            widget = gtk_image_new();
            // The image is still empty; IconChanged puts the dialog's big icon in it.
            mIconImages.push_back(widget);
            break;
        }
        if (widget == nullptr)
            return;
        // The way back from a widget to its control, for the signal handlers. The controls outlive
        // the widgets, because DoModal drops the host first.
        g_object_set_data(G_OBJECT(widget), "item", &item);
        gtk_widget_set_size_request(widget, width, height);
        gtk_fixed_put(fixed, widget, r.left, r.top);
        mWidgets[&item] = widget;
        // The first button, combo box or check box in resource order gets the initial focus.
        if (focusable && mFirstFocus == nullptr)
            mFirstFocus = widget;
        // Gives the new widget the model's state. It must follow the entry in mWidgets, where
        // ItemChanged looks the widget up.
        ItemChanged(item);
    }

    void Style(GtkWidget* widget)
    {
        // A provider added to a style context counts for that widget alone, not for its children,
        // hence the walk through the tree. The forall call also reaches inner parts such as a
        // combo box's text field.
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(mCss),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        if (GTK_IS_CONTAINER(widget))
            gtk_container_forall(
                GTK_CONTAINER(widget),
                [](GtkWidget* child, gpointer self) { static_cast<GtkHost*>(self)->Style(child); }, this);
    }

    static DialogItem* ItemOf(GtkWidget* widget)
    {
        return static_cast<DialogItem*>(g_object_get_data(G_OBJECT(widget), "item"));
    }

    static void OnClicked(GtkWidget* widget, gpointer self)
    {
        auto* host = static_cast<GtkHost*>(self);
        if (DialogItem* item = ItemOf(widget); item != nullptr && !host->mSyncing)
            host->mDialog->UserClick(item->GetId());
    }

    static void OnToggled(GtkWidget* widget, gpointer self)
    {
        auto* host = static_cast<GtkHost*>(self);
        // GTK has already flipped the widget. UserClick flips the model to match, and ItemChanged
        // then sets the widget to the state it has.
        if (DialogItem* item = ItemOf(widget); item != nullptr && !host->mSyncing)
            host->mDialog->UserClick(item->GetId());
    }

    static void OnComboChanged(GtkWidget* widget, gpointer self)
    {
        auto* host = static_cast<GtkHost*>(self);
        DialogItem* item = ItemOf(widget);
        if (item == nullptr || host->mSyncing)
            return;
        // A row number means an entry was picked from the list; -1 means the text was typed, even
        // if it equals an entry.
        const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(widget));
        if (active >= 0) {
            host->mDialog->UserSelect(item->GetId(), active);
        } else {
            GtkWidget* entry = gtk_bin_get_child(GTK_BIN(widget));
            host->mDialog->UserType(item->GetId(), gtk_entry_get_text(GTK_ENTRY(entry)));
        }
    }

    static void OnMenuItem(GtkWidget* widget, gpointer self)
    {
        auto* host = static_cast<GtkHost*>(self);
        host->mDialog->UserSysCommand(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "command")));
    }

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self)
    {
        // Sent as a system command, so the dialog's OnSysCommand can act on it or refuse to close.
        static_cast<GtkHost*>(self)->mDialog->UserSysCommand(SC_CLOSE);
        return TRUE; // the window goes when the host does
    }

    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self)
    {
        auto* host = static_cast<GtkHost*>(self);
        // The event also reports changes such as focus or maximising; those leave the minimised
        // state alone.
        if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0) {
            // Set before the dialog is told, so that IconicChanged, called back from there, finds
            // nothing to do.
            host->mIconic = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
            host->mDialog->UserSetIconic(host->mIconic);
        }
        return FALSE;
    }

    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self)
    {
        auto* host = static_cast<GtkHost*>(self);
        if (event->keyval == GDK_KEY_Escape) {
            // Escape is sent as the Cancel command, past OnSysCommand. TRUE keeps the key from the
            // focused widget.
            host->mDialog->SendMessage(WM_COMMAND, WPARAM(IDCANCEL), 0);
            return TRUE;
        }
        return FALSE;
    }

    Dialog* mDialog = nullptr;
    GtkWidget* mWindow = nullptr;
    GtkWidget* mMenuButton = nullptr;
    GtkWidget* mFirstFocus = nullptr;
    GtkCssProvider* mCss = nullptr;
    // Filled by AddWidget. A control without a widget is not found here, and ItemChanged then does
    // nothing.
    std::map<DialogItem*, GtkWidget*> mWidgets;
    std::vector<GtkWidget*> mIconImages;
    // True while ItemChanged sets a widget; the click, toggle and combo handlers ignore signals
    // during that time.
    bool mSyncing = false;
    bool mIconic = false;
};

} // namespace

std::unique_ptr<DialogHost> CreateGtkDialogHost()
{
    // Tried before a host is made, so a GtkHost exists only once GTK is running. Each successful
    // call returns a new host without a window; Build makes that.
    if (!StartGtk()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "GTK could not open the display %s: the dialog cannot be shown\n",
                     display != nullptr ? Escaped(display).c_str() : "(DISPLAY is not set)");
        return nullptr;
    }
    return std::make_unique<GtkHost>();
}

} // namespace platform
