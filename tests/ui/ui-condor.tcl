# Started as the interface script (CONFIGURE_SCRIPT): the Condor guide
# probe on an Egret configuration, found with no settings.  The Egret
# sample field is opened (its own date has the field below the horizon, so
# the interface moves it to the meridian transit and says so), allocated,
# and the probe placed by picking a guide star on the plate: drawn, its
# shadowed targets disabled and marked, Escape leaving the pick, removal
# enabling every target again.  Screenshot: $env(CONFIGURE_UI_SHOT).
# Every check runs; the failures are listed and the run ends with status 1.
source [file join [ExeDir] configure.tcl]
source [file join [file dirname [file normalize [info script]]] uitest-lib.tcl]

namespace eval ::uitest {
    variable egret [file normalize [file join $here .. .. data fields egret_sample.fld]]
}

# The canvas items of the targets of list 'list' (unallocGuide, ...).
proc ::uitest::targetsOf {list} {
    set items {}
    foreach {item where} [array get ::conf::mimic::target] {
        if {[lindex $where 0] eq $list} { lappend items $item }
    }
    return [lsort -integer $items]
}

proc ::uitest::disabledCount {} {
    set n 0
    foreach t [values unallocObject.type] {
        scan $t %c code
        if {$code > 127} { incr n }
    }
    return $n
}

proc ::uitest::Run {} {
    variable egret
    variable shot
    update

    step "Egret is chosen with no settings"
    expect "selecting Egret" [::conf::SelectInstrument Egret] 1
    expect "instrument" [Instrument] Egret

    step "The sample, below the horizon at its own date, opens on the meridian"
    forbid .error
    expect "opening the Egret sample" [::conf::OpenFile $egret] 1
    set pane [.msgs.text get 1.0 end]
    assert "no word of the meridian: $pane" \
        {[string match "*egret_sample.fld could not be placed at its own date*meridian transit*" \
              [string map {\n " "} $pane]]}
    assert "targets drawn" {[count target] > 300}
    ::conf::alloc::Run
    update
    assert "nothing allocated" {[llength [allocation]] > 50}

    step "Pick on plate: a click off the guide stars asks again, Escape ends the pick"
    answer .condorprobe pick {set ::conf::dlg(probePivot) 1}
    .menubar.allocation invoke "Place guide probe…"
    update
    expect "waiting for a guide star" $::conf::condor::picking 1
    set program [lindex [targetsOf unallocObject] 0]
    click $program
    assert "a program target taken for a guide star: $::conf::statusText" \
        {[string match "Not a guide star*" $::conf::statusText]}
    expect "still waiting" $::conf::condor::picking 1
    expect "no probe yet" [count probe] 0
    focus -force $::conf::mimic::c
    event generate $::conf::mimic::c <Escape>
    update
    expect "Escape ends the pick" $::conf::condor::picking ""

    step "A guide star picked on the plate carries the probe; its shadow is marked"
    set guides [targetsOf unallocGuide]
    assert "no guide stars drawn" {[llength $guides] > 0}
    # The first guide star whose probe shadows something (a star near the
    # edge may leave the probe over empty plate).
    # Placing redraws the plate: the stars are taken by number.
    set stars [lmap g $guides { expr {[lindex $::conf::mimic::target($g) 1] + 1} }]
    set star ""
    foreach s $stars {
        set g [targetItem [list unallocGuide [expr {$s - 1}]]]
        answer .condorprobe pick {set ::conf::dlg(probePivot) 2}
        .menubar.allocation invoke "Place guide probe…"
        update
        click $g
        if {$::conf::condor::probe ne "" && [disabledCount] > 0} { set star $s; break }
    }
    assert "no guide star gave a shadow" {$star ne ""}
    expect "pick ended" $::conf::condor::picking ""
    set pane [.msgs.text get 1.0 end]
    assert "placement not reported" \
        {[string match "*Guide probe on guide star $star (pivot 2): * targets shadowed*" $pane]}
    checkProbe
    screenshot $shot

    step "Removing the probe enables every target again"
    .menubar.allocation invoke "Remove guide probe"
    update
    expect "probe removed" [list [count probe] [count shaddowed]] {0 0}
    expect "every target enabled again" [disabledCount] 0

    finish "Condor probe"
}

::uitest::start 90000
