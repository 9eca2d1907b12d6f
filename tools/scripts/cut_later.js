// Page text cut to `units` UTF-16 units. While the program has typed
// passwords (slack above 0) it cuts the text itself, after it has covered
// them: the text travels `slack` units longer, marked with its length, so
// that a password reaching over the cut is seen whole.
function cutLater(text, units, slack) {
    if (!(slack > 0)) return text.slice(0, units);
    const clean = text.replace(/[\uFDD0-\uFDD2]/g, "");
    if (!clean) return "";  // empty stays empty: callers test it
    return "\uFDD0" + units + "\uFDD1" + clean.slice(0, units + slack) + "\uFDD2";
}
