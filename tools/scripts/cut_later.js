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
    // A pair of surrogates stays whole: half of one reads as a character no
    // password holds, and would end a reading that the cut should leave open.
    const head = (v, n) => (/[\uD800-\uDBFF]/.test(v.charAt(n - 1)) ? v.slice(0, n - 1) : v.slice(0, n));
    const tail = (v, n) => (/[\uDC00-\uDFFF]/.test(v.charAt(v.length - n)) ? v.slice(v.length - n + 1) : v.slice(-n));
    let inside = head(whole, units + reach);
    let goesOn = whole.length > units + reach, cameAfter = false;
    if (how.before || how.after) {
        // What follows a text cut short is not next to it. The text after
        // comes as far as reach, and may go on.
        const after = goesOn ? "" : clean(how.after);
        const before = clean(how.before);
        goesOn = goesOn || after.length >= reach;
        cameAfter = before.length >= reach;
        inside = (reach ? tail(before, reach) : "") + "\uFDD1" + inside + "\uFDD1" + head(after, reach);
    }
    return "\uFDD0" + slack.key + units + (how.slashes ? "/" : "") + (goesOn ? ">" : "") + (cameAfter ? "<" : "") +
           "\uFDD1" + inside + "\uFDD2";
}
