# check.tcl -- Allocation > Check configuration: the validity check of the
# open configuration (conf::CheckFaults, the check of DoCheck1 with each
# fault whole), its faults listed in a pane below the plate.  A click on a
# fault marks the fibres it names, and their targets, on the plate and
# centres the view on them.

namespace eval ::conf::check {
    variable faults {}   ;# the faults listed, in the order of the list
    variable marked {}   ;# fibres (from 1) marked for the chosen fault
    variable title ""    ;# the heading of the pane
    variable of 0        ;# the configuration checked
}

# The pane: a heading with a close button, the list with its scroll bar.
# Added to the body below the plate when a check has run.
proc ::conf::check::Build {} {
    set p .checks
    if {[winfo exists $p]} { return $p }
    ttk::frame $p -padding {4 2 4 2}
    ttk::frame $p.head
    ttk::label $p.head.title -textvariable ::conf::check::title -style Key.TLabel
    ttk::button $p.head.close -text "Close" -style Toolbutton -command ::conf::check::Close
    pack $p.head.title -side left
    pack $p.head.close -side right
    listbox $p.list -height 5 -activestyle none -exportselection 0 \
        -yscrollcommand [list $p.sb set] -font TkFixedFont -background #fbfaf7 \
        -selectbackground #f0c36d -borderwidth 0 -highlightthickness 0
    ttk::scrollbar $p.sb -command [list $p.list yview]
    pack $p.head -side top -fill x
    pack $p.sb -side right -fill y
    pack $p.list -side left -fill both -expand 1
    bind $p.list <<ListboxSelect>> ::conf::check::Chosen
    return $p
}

# Runs the check and lists its faults; returns their number, or -1 when
# the check could not run.
proc ::conf::check::Run {} {
    variable faults
    variable marked
    variable title
    if {![::conf::RequireField "check the configuration"]} { return -1 }
    if {[catch {
        MakeAllocated $::conf::config [PivotsId]
        AddIndex $::conf::config
    } message]} {
        ::conf::ErrorBox "Check configuration" "The configuration cannot be checked." \
            "[string trim $message]\n[::conf::CollectReports]"
        return -1
    }
    set ::conf::pivots [PivotsId]
    set ::conf::cancel 0
    ::conf::SetAllocationState disabled
    set failed [catch {conf::CheckFaults $::conf::config} found]
    ::conf::SetAllocationState normal
    set ::conf::progress 0
    if {$failed} {
        ::conf::ErrorBox "Check configuration" "The check could not run." \
            "$found\n[::conf::CollectReports]"
        return -1
    }
    # The load reports a fault the check then reports again: each is
    # listed once.  The closing count goes to the heading.
    set faults {}
    foreach f $found {
        if {[string match "Target field configuration is INVALID*" $f]} { continue }
        if {$f ni $faults} { lappend faults $f }
    }
    set p [Build]
    if {$p ni [.body panes]} { .body insert 1 $p -weight 1 }
    $p.list delete 0 end
    if {$faults eq {}} {
        set title "Check: no faults"
        $p.list insert end "No faults found"
        $p.list itemconfigure end -foreground #2e7d32
        set ::conf::statusText "Check: no faults found."
    } else {
        set n [llength [lsearch -all -inline -not -glob $faults {Fibre type was *}]]
        set title "Check: [llength $faults] report(s) — click one to show it on the plate"
        foreach f $faults { $p.list insert end $f }
        set ::conf::statusText "Check: the configuration has faults ($n)."
    }
    set marked {}
    set ::conf::check::of $::conf::config
    $::conf::mimic::c delete checkmark
    MsgOut "Configuration checked: [expr {$faults eq {} ? "no faults" : "[llength $faults] report(s)"}]"
    return [llength $faults]
}

proc ::conf::check::Close {} {
    variable marked
    set marked {}
    catch {$::conf::mimic::c delete checkmark}
    if {[winfo exists .checks] && ".checks" in [.body panes]} { .body forget .checks }
}

# The fibres (pivots from 1) a fault's text names.
proc ::conf::check::FibresOf {text} {
    set out {}
    foreach re {{\m[Ff]ibre (\d+)} {fibre \((\d+)\)} {but=(\d+)} {but=\d+,(\d+)}
                {fib=(\d+)} {piv=(\d+)}} {
        foreach {-> n} [regexp -all -inline $re $text] {
            if {$n ni $out} { lappend out $n }
        }
    }
    return $out
}

# A fault chosen in the list: its fibres and their targets marked, the view
# centred on them.
proc ::conf::check::Chosen {} {
    variable faults
    variable marked
    set i [lindex [.checks.list curselection] 0]
    if {$i eq "" || $i >= [llength $faults]} { return }
    set marked [FibresOf [lindex $faults $i]]
    Decorate
    set c $::conf::mimic::c
    set box [$c bbox checkmark]
    if {$box eq ""} { return }
    lassign $box x0 y0 x1 y1
    # The plate keeps this view when the window changes size; its size is
    # the one after the pane came in.
    set ::conf::mimic::fitted 0
    update idletasks
    ::conf::mimic::Place [expr {($x0 + $x1) / 2.0}] [expr {($y0 + $y1) / 2.0}] \
        [expr {[winfo width $c] / 2.0}] [expr {[winfo height $c] / 2.0}]
    set ::conf::statusText "Marked on the plate: fibre(s) [join $marked {, }]"
}

# The marks of the chosen fault; called after every redraw.
proc ::conf::check::Decorate {} {
    variable marked
    set c $::conf::mimic::c
    $c delete checkmark
    # The list is of a configuration no longer open: it goes.
    if {$::conf::check::of != $::conf::config} {
        Close
        return
    }
    if {$marked eq {} || $::conf::config == 0} { return }
    set items {}
    foreach p $marked {
        lappend items [::conf::manual::FibreItem $p]
        set t [TargetOf $p]
        if {$t ne ""} { lappend items [::conf::manual::TargetItem $t] }
    }
    ::conf::manual::Ring $items checkmark #c0188c
}

# The target {list index} that fibre p holds, or "".
proc ::conf::check::TargetOf {p} {
    set config $::conf::config
    set i [expr {$p - 1}]
    set types [::conf::manual::Values $config objects.type]
    set indices [::conf::manual::Values $config objects.index]
    set type [lindex $types $i]
    set index [lindex $indices $i]
    if {$type eq "" || $index eq "" || $index < 0 || $type eq [UnallocatedType]} { return "" }
    return [list [expr {[TypeIsGuide $type] ? "unallocGuide" : "unallocObject"}] $index]
}
