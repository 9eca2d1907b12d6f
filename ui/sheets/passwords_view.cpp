#include "ui/sheets/passwords_view.h"

#include <gio/gdesktopappinfo.h>
#include <glibmm/convert.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "ui/sheets/login_import.h"
#include "ui/sheets/password_rows.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/symbols.h"

namespace kv {

using namespace SheetWidgets;

namespace {

// The desktop's keyring manager, by the names it has had.
constexpr const char* keyringApps[] = {"org.gnome.seahorse.Application.desktop", "seahorse.desktop"};

void openKeyringManager() {
    for (const char* id : keyringApps) {
        if (GDesktopAppInfo* app = g_desktop_app_info_new(id)) {
            g_app_info_launch(G_APP_INFO(app), nullptr, nullptr, nullptr);
            g_object_unref(app);
            return;
        }
    }
}

}  // namespace

PasswordsView::CopyText PasswordsView::clipboardCopy() {
    return [](const std::string& text) { Gtk::Clipboard::get()->set_text(text); };
}

PasswordsView::PasswordsView(SheetModels models, CopyText copyText)
    : SheetFrame("Passwörter", 760, 600), models_(models), reveal_(models.passwords, std::move(copyText)) {
    set_name("passwords-view");
    auto* body = vbox(0);

    auto* header = vbox(10);
    pad(*header, 14);
    auto* top = hbox(8);
    search_.set_placeholder_text("Suchen");
    search_.signal_changed().connect([this] { refreshRows(); });
    top->pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
    keyring_.signal_clicked().connect([] { openKeyringManager(); });
    top->pack_start(keyring_, Gtk::PACK_SHRINK);
    import_.signal_clicked().connect([this] { pick(); });
    top->pack_start(import_, Gtk::PACK_SHRINK);
    header->pack_start(*top, Gtk::PACK_SHRINK);
    hint_ = wrapped(std::string(LoginImport::importHint), {"size-11", "faint"});
    header->pack_start(*hint_, Gtk::PACK_SHRINK);

    auto* check = Symbols::image("checkmark.circle", 13);
    check->get_style_context()->add_class("leaf");
    reportRow_.pack_start(*check, Gtk::PACK_SHRINK);
    report_.set_xalign(0);
    report_.set_line_wrap(true);
    report_.get_style_context()->add_class("report");
    reportRow_.pack_start(report_, Gtk::PACK_SHRINK);
    reportRow_.pack_start(*spacer(), Gtk::PACK_EXPAND_WIDGET);
    trash_.get_style_context()->add_class("suggested-action");
    trash_.signal_clicked().connect([this] {
        // The file and the text as the row shows them.
        const auto file = models_.passwords.lastFile.get();
        const std::string text = report_.get_text();
        if (file) LoginImport::trashImportedFile(models_.passwords, *file, text);
    });
    reportRow_.pack_start(trash_, Gtk::PACK_SHRINK);
    header->pack_start(reportRow_, Gtk::PACK_SHRINK);
    count_.set_xalign(0);
    count_.get_style_context()->add_class("count-line");
    header->pack_start(count_, Gtk::PACK_SHRINK);
    body->pack_start(*header, Gtk::PACK_SHRINK);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_vexpand(true);
    list_.set_selection_mode(Gtk::SELECTION_NONE);
    scroller->add(list_);
    body->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

    auto* add = hbox(6);
    pad(*add, 14);
    host_.set_placeholder_text(std::string(LoginImport::sitePlaceholder));
    user_.set_placeholder_text("Benutzername");
    pass_.set_placeholder_text("Passwort");
    pass_.set_visibility(false);
    pass_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    for (auto* e : {&host_, &user_, &pass_}) add->pack_start(*e, Gtk::PACK_EXPAND_WIDGET);
    generate_.signal_clicked().connect([this] { pass_.set_text(Passwords::generate(20)); });
    add->pack_start(generate_, Gtk::PACK_SHRINK);
    save_.signal_clicked().connect([this] { saveLogin(); });
    add->pack_start(save_, Gtk::PACK_SHRINK);
    body->pack_start(*add, Gtk::PACK_SHRINK);
    body->show_all();
    reportRow_.set_no_show_all(true);
    trash_.set_no_show_all(true);
    setContent(*body);

    // The whole sheet takes dropped files, without a highlight.
    drag_dest_set({Gtk::TargetEntry("text/uri-list")}, Gtk::DEST_DEFAULT_MOTION | Gtk::DEST_DEFAULT_DROP,
                  Gdk::ACTION_COPY);
    signal_drag_data_received().connect([this](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                               const Gtk::SelectionData& data, guint, guint time) {
        std::vector<std::string> paths;
        for (const auto& uri : data.get_uris()) {
            try {
                paths.push_back(Glib::filename_from_uri(uri));
            } catch (const Glib::Error&) {
            }
        }
        context->drag_finish(dropFiles(paths), false, time);
    });

    auto& p = models_.passwords;
    connections_.add(p.entries.observe([this] { refresh(); }));
    connections_.add(p.lastReport.observe([this] { refreshReport(); }));
    connections_.add(p.lastFile.observe([this] { refreshReport(); }));
    connections_.add(reveal_.observe([this] { refreshRevealed(); }));
    refresh();
    refreshReport();
}

PasswordsView::~PasswordsView() {
    connections_.clear();
    if (chooser_) chooser_->hide();
}

void PasswordsView::refresh() {
    count_.set_text(PasswordRows::countLine(models_.passwords.entries->size()));
    refreshRows();
}

void PasswordsView::refreshRows() {
    std::vector<PasswordEntry> entries;
    const std::string query = search_.get_text();
    for (const auto* e : PasswordRows::shown(models_.passwords.entries.get(), query)) entries.push_back(*e);
    if (rowsShown_ && entries == shownEntries_) return;
    rowsShown_ = true;
    shownEntries_ = entries;
    rows_.clear();
    for (auto* child : list_.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    for (const auto& e : entries) list_.append(*makeRow(e));
    list_.show_all();
    refreshRevealed();
}

void PasswordsView::refreshRevealed() {
    for (auto& row : rows_) {
        const auto shown = reveal_.shown(row.entry.id());
        row.password->set_text(shown.value_or(""));
        row.password->set_visible(shown.has_value());
        Symbols::set(*row.eye, shown ? "eye.slash" : "eye", 14);
    }
}

void PasswordsView::refreshReport() {
    const auto& report = models_.passwords.lastReport.get();
    report_.set_text(report.value_or(""));
    reportRow_.set_visible(report.has_value());
    trash_.set_visible(report.has_value() && models_.passwords.lastFile->has_value());
}

Gtk::Widget* PasswordsView::makeRow(const PasswordEntry& entry) {
    Row parts{entry};
    auto* row = hbox(10);
    row->pack_start(*Gtk::make_managed<MonogramView>(entry.host, 22), Gtk::PACK_SHRINK);
    auto* texts = vbox(1);
    auto* host = oneLine(label(entry.host, {"size-13", "medium"}));
    texts->pack_start(*host, Gtk::PACK_SHRINK);
    parts.user = oneLine(label(PasswordRows::userLine(entry), {"size-11-5", "muted"}));
    texts->pack_start(*parts.user, Gtk::PACK_SHRINK);
    texts->set_hexpand(true);
    texts->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

    parts.password = label("", {"mono"});
    parts.password->set_selectable(true);
    parts.password->set_no_show_all(true);
    row->pack_start(*parts.password, Gtk::PACK_SHRINK);
    parts.reveal = symbolButton("eye", std::string(PasswordRows::revealTip), 4);
    parts.eye = static_cast<Gtk::Image*>(parts.reveal->get_image());
    parts.reveal->signal_clicked().connect([this, entry] { reveal_.toggle(entry); });
    row->pack_start(*parts.reveal, Gtk::PACK_SHRINK);
    parts.copy = symbolButton("doc.on.doc", std::string(PasswordRows::copyTip), 4);
    parts.copy->signal_clicked().connect([this, entry] { reveal_.copy(entry); });
    row->pack_start(*parts.copy, Gtk::PACK_SHRINK);
    parts.remove = symbolButton("trash", std::string(PasswordRows::deleteTip), 4);
    parts.remove->signal_clicked().connect([this, entry] { spawn(models_.passwords.remove(entry)); });
    row->pack_start(*parts.remove, Gtk::PACK_SHRINK);
    rows_.push_back(parts);
    return row;
}

bool PasswordsView::dropFiles(const std::vector<std::string>& paths) {
    auto csv = LoginImport::droppedCSV(paths);
    if (!csv) return false;
    spawn(models_.passwords.importFile(*csv));
    return true;
}

void PasswordsView::pick() {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    chooser_ = std::make_unique<Gtk::FileChooserDialog>(std::string(LoginImport::chooserMessage),
                                                        Gtk::FILE_CHOOSER_ACTION_OPEN);
    if (window && window->get_is_toplevel()) chooser_->set_transient_for(*window);
    chooser_->set_modal(true);
    chooser_->add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    chooser_->add_button("Öffnen", Gtk::RESPONSE_ACCEPT);
    chooser_->set_default_response(Gtk::RESPONSE_ACCEPT);
    auto filter = Gtk::FileFilter::create();
    filter->set_name("CSV");
    filter->add_mime_type("text/csv");
    filter->add_mime_type("text/plain");
    filter->add_pattern("*.csv");
    chooser_->add_filter(filter);
    chooser_->signal_response().connect([this](int response) {
        const std::string path = response == Gtk::RESPONSE_ACCEPT ? chooser_->get_filename() : std::string();
        chooser_->hide();
        if (!path.empty()) spawn(models_.passwords.importFile(path));
    });
    chooser_->show();
}

void PasswordsView::saveLogin() {
    LoginImport::TypedLogin login{host_.get_text(), user_.get_text(), pass_.get_text()};
    if (login.host.empty() || login.password.empty()) return;
    spawn([this, login = std::move(login), alive = std::weak_ptr<bool>(alive_)]() mutable -> Task<void> {
        const bool stored = co_await LoginImport::save(models_.passwords, std::move(login));
        // Only a login the keyring took leaves the fields: a generated
        // password the user has not seen must not be lost.
        if (!stored || alive.expired()) co_return;
        host_.set_text("");
        user_.set_text("");
        pass_.set_text("");
    });
}

}  // namespace kv
