// Page text cut to `units` UTF-16 units. While the program has typed
// passwords (slack given) it cuts the text itself, after it has covered
// them: the text travels `slack.units` units longer, marked with the
// program's key and the length, so that a password reaching over the cut is
// seen whole; the mark also says when the text goes on beyond what travels
// (">"), for a password that what draws nothing carries further. With
// `around`, the text right before and after it (`before`, `after`) travels
// along to be searched with it, as far as the slack (the mark says when more
// came before, "<"), and `slashes` writes "|" as "/" once the text is
// covered.
function cutLater(text, units, slack, around) {
    const how = around || {};
    if (!slack) {
        const cut = text.slice(0, units);
        return how.slashes ? cut.replace(/\|/g, "/") : cut;
    }
    const clean = (v) => (typeof v === "string" ? v.replace(/[\uFDD0-\uFDD2]/g, "") : "");
    const whole = clean(text);
    if (!whole) return "";  // empty stays empty: callers test it
    const reach = slack.units;
    let inside = whole.slice(0, units + reach);
    let goesOn = whole.length > units + reach, cameAfter = false;
    if (how.before || how.after) {
        // What follows a text cut short is not next to it. The text after
        // comes as far as reach, and may go on.
        const after = goesOn ? "" : clean(how.after);
        const before = clean(how.before);
        goesOn = goesOn || after.length >= reach;
        cameAfter = before.length >= reach;
        inside = before.slice(-reach) + "\uFDD1" + inside + "\uFDD1" + after.slice(0, reach);
    }
    return "\uFDD0" + slack.key + units + (how.slashes ? "/" : "") + (goesOn ? ">" : "") + (cameAfter ? "<" : "") +
           "\uFDD1" + inside + "\uFDD2";
}
