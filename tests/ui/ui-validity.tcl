# Started as the interface script (CONFIGURE_SCRIPT): loads the real
# configure.tcl from beside the executable, then drives the validity
# window (::conf::validity::Show) on the sample field: its refusals, the
# plot against the command's result, Recompute with another tolerance and
# the PNG export, and takes a screenshot of it ($env(CONFIGURE_UI_SHOT)).
# Every check runs; the failures are listed and the run ends with status 1.
source [file join [ExeDir] configure.tcl]

namespace eval ::vtest {
    variable here [file dirname [file normalize [info script]]]
    variable sample [file normalize [file join $here .. .. data fields kestrel_sample.fld]]
    variable shot $::env(CONFIGURE_UI_SHOT)
    variable tmp [file join [file dirname $shot] work]
    variable c .validity.c
}

source [file join $::vtest::here uitest-lib.tcl]
namespace eval ::vtest {
    namespace import ::uitest::step ::uitest::fail ::uitest::expect ::uitest::assert \
        ::uitest::answer
}

proc ::vtest::count {tag} {
    variable c
    return [llength [$c find withtag $tag]]
}
# The pivots the legend names, in its order.
proc ::vtest::legend {} {
    variable c
    lmap item [$c find withtag legend] { lindex [$c itemcget $item -text] 1 }
}

proc ::vtest::Run {} {
    variable c
    variable sample
    variable tmp
    variable shot
    update
    file mkdir $tmp

    step "No configuration: an error, no window"
    answer .error ok
    expect "Show without a configuration" [::conf::validity::Show] 0
    assert "no error box without a configuration" {[info exists ::uitest::seen(.error)]}
    assert "a window without a configuration" {![winfo exists .validity]}

    step "A field without allocations: the window says why"
    expect "opening the sample" [::conf::OpenFile $sample] 1
    expect "Show without allocations" [::conf::validity::Show] 0
    assert "no complaint without allocations: [.validity.error cget -text]" \
        {[string match "*has no allocated fibre*" [.validity.error cget -text]]}
    expect "offset lines without allocations" [count offset] 0

    step "Allocated: the plot shows what conf::ValidityWindow gives"
    ::conf::alloc::Run
    set configMjd [::conf::FieldValue configMjd]
    set ::conf::validity::tolerance 20
    expect "Show" [::conf::validity::Show] 1
    update
    set v [conf::ValidityWindow $::conf::config -tolerance 20]
    expect "legend" [legend] [dict keys [dict get $v worst]]
    assert "offset lines: [count offset]" {[count offset] >= [dict size [dict get $v worst]]}
    expect "tolerance line" [count tolerance] 1
    set edges [expr {([dict size [dict get $v worstBefore]] > 0) + ([dict size [dict get $v worstAfter]] > 0)}]
    expect "edge lines" [count edge] $edges
    expect "summary" $::conf::validity::summary [::conf::validity::Summary $v]
    expect "date kept" [::conf::FieldValue configMjd] $configMjd
    # The tolerance line lies inside the plot's frame, the window's edges
    # on either side of the configured time's tick.
    lassign [$c coords frame] x0 y0 x1 y1
    lassign [$c coords tolerance] - ty
    assert "tolerance line outside the frame" {$ty > $y0 && $ty < $y1}
    if {[count before] && [count after]} {
        assert "window edges out of order" \
            {[lindex [$c coords before] 0] < [lindex [$c coords after] 0]}
    }

    step "A typed tolerance that is not a number is refused; the plot stays"
    set ::conf::validity::tolerance abc
    expect "Recompute with abc" [::conf::validity::Recompute] 0
    assert "no complaint for abc" {[string match "*not*" [.validity.error cget -text]]}
    expect "plot kept after a refusal" [legend] [dict keys [dict get $v worst]]

    step "A smaller tolerance: Recompute narrows the window"
    set ::conf::validity::tolerance 5
    .validity.bar.recompute invoke
    update
    set v5 $::conf::validity::result
    expect "tolerance shown" [dict get $v5 tolerance] 5
    expect "complaint cleared" [.validity.error cget -text] ""
    assert "window not narrower: [dict get $v5 before] [dict get $v5 after]" \
        {[dict get $v5 before] >= [dict get $v before] && [dict get $v5 after] <= [dict get $v after]}

    step "Export PNG: the file complete, no temporary left"
    set png [file join $tmp validity.png]
    expect "export" [::conf::validity::WritePng $png] 1
    set f [open $png rb]
    set sig [read $f 8]
    close $f
    expect "PNG signature" [expr {$sig eq "\x89PNG\r\n\x1a\n"}] 1
    expect "files in the export directory" [glob -nocomplain -tails -types {f hidden} -directory $tmp *] {}
    unset -nocomplain ::uitest::seen(.error)
    answer .error ok
    expect "export to a missing directory" [::conf::validity::WritePng [file join $tmp no such.png]] 0
    assert "no error box for a failed export" {[info exists ::uitest::seen(.error)]}
    expect "files after a failed export" [lsort [glob -nocomplain -tails -directory $tmp *]] validity.png

    step "Screenshot of the window"
    set ::conf::validity::tolerance 20
    ::conf::validity::Recompute
    update
    after 300
    update
    set w .validity
    set crop [winfo width $w]x[winfo height $w]+[winfo rootx $w]+[winfo rooty $w]
    if {[catch {exec import -window root -crop $crop +repage $shot} err]} { fail "screenshot: $err" }
    set n [exec convert $shot -format %k info:]
    assert "screenshot nearly blank: $n colours" {$n > 8}

    if {[llength $::uitest::failures]} {
        foreach f $::uitest::failures { puts stderr "ui test: $f" }
        exit 1
    }
    exit 0
}

after 500 {
    if {[catch ::vtest::Run message]} { ::uitest::fail "$message\n$::errorInfo" }
}
after 100000 {::uitest::fail "timed out in step: $::uitest::step"}
