# Started as the interface script (CONFIGURE_SCRIPT): the workflow of a
# night's field driven through the interface as a person would: the
# allocation parameters, an automatic allocation cancelled part way and then
# run whole, fibres allocated and deallocated by clicks on the plate, the
# check pane, saving and reopening, and the plate view exported as PDF and
# PNG.  Screenshots go to $env(CONFIGURE_UI_DOCS): allocated.png (fibres
# allocated, one selected by hand) and check.png (the check pane with a
# fault marked on the plate).  Every check runs; the failures are listed
# and the run ends with status 1.
source [file join [ExeDir] configure.tcl]
source [file join [file dirname [file normalize [info script]]] uitest-lib.tcl]

namespace eval ::uitest {
    variable docs $::env(CONFIGURE_UI_DOCS)
}

# Fibre p's button.
proc ::uitest::button {p} { return [::conf::manual::FibreItem $p] }

proc ::uitest::parked {p} {
    return [expr {[lindex [values objects.type] [expr {$p - 1}]] eq [UnallocatedType]}]
}

# Compares two allocations, naming only the fibres that differ.
proc ::uitest::sameAllocation {what got want} {
    set gone [lmap a $want {expr {$a in $got ? [continue] : $a}}]
    set new [lmap a $got {expr {$a in $want ? [continue] : $a}}]
    if {$gone ne {} || $new ne {}} {
        lappend ::uitest::failures "$what: lost {$gone}, gained {$new}"
    }
}

# The parameters listed in the open parameter dialog (one label each).
proc ::uitest::paramRows {} {
    return [llength [lsearch -all -regexp [winfo children .params.body.list] {\.l\d+$}]]
}

# The first eight bytes of a file.
proc ::uitest::head {file} {
    set f [open $file rb]
    set h [read $f 8]
    close $f
    return $h
}

proc ::uitest::Run {} {
    variable c
    variable sample
    variable tmp
    variable docs
    # Set by the scripts that answer the dialogs.
    variable rows
    variable choices
    variable complaint
    variable stillOpen
    update
    file delete -force $tmp
    file mkdir $tmp
    expect "opening the sample" [::conf::OpenFile $sample] 1

    step "Allocation parameters: expert rows, limits, a refusal, Cancel"
    set expertNames [lmap d [::conf::params::Details] {
        expr {[string match "*(expert)*" [lindex $d 1]] ? [lindex $d 1] : [continue]}}]
    set ::conf::params::expert 0
    answer .params cancel {
        set ::uitest::rows(plain) [::uitest::paramRows]
        set ::uitest::choices [.params.body.list.v5 cget -values]
        .params.body.expert invoke
        set ::uitest::rows(expert) [::uitest::paramRows]
        set ::conf::params::value(2) 5
        .params.buttons.ok invoke
        set ::uitest::complaint [.params.error cget -text]
        set ::conf::params::value(7) never
    }
    .menubar.allocation invoke "Allocation parameters…"
    set n [NumberParameters]
    expect "rows without expert mode" $rows(plain) [expr {$n - [llength $expertNames]}]
    expect "rows in expert mode" $rows(expert) $n
    assert "expert choices shown outside expert mode: $choices" \
        {[lsearch -glob $choices "*(expert)*"] < 0 && "iterative target allocation" in $choices}
    expect "limit complaint" $complaint "Button clearance must lie between 400 and 40000; 5 is outside."
    expect "Cancel leaves the clearance" [GetParameter {Button clearance (400 to 40000 microns) (expert)}] 460
    expect "Cancel leaves the uncrossing" [GetParameter {Fibre Uncrossing}] {when allocation completed}
    expect "expert mode remembered" $::conf::params::expert 1
    # A refusal by the program: shown in a message box, the dialog stays.
    rename ::SetParameter ::uitest::RealSetParameter
    proc ::SetParameter {name value} {
        if {$name eq "Fibre Swapping"} { error "Error Setting Parameter $name to value $value" }
        ::uitest::RealSetParameter $name $value
    }
    answer .params ok {
        set ::conf::params::value(8) never
        ::uitest::answer .error ok
        .params.buttons.ok invoke
        set ::uitest::stillOpen [winfo exists .params]
        set ::conf::params::value(8) {swap at end of iterative algorithm}
        set ::conf::params::value(2) 500
    }
    .menubar.allocation invoke "Allocation parameters…"
    rename ::SetParameter {}
    rename ::uitest::RealSetParameter ::SetParameter
    assert "refusal not shown: [array get ::uitest::seen .error]" \
        {[string match "*Fibre Swapping*refused*" $::uitest::seen(.error)]}
    expect "dialog open after the refusal" $stillOpen 1
    expect "OK sets the clearance" [GetParameter {Button clearance (400 to 40000 microns) (expert)}] 500
    SetParameter {Button clearance (400 to 40000 microns) (expert)} 460

    step "Allocation parameters: the method menu shows the optimal method's own, Cancel goes back"
    answer .params cancel {
        set ::uitest::choices [.params.body.method.choice cget -values]
        set ::conf::params::method "Optimal (priority-lexicographic)"
        event generate .params.body.method.choice <<ComboboxSelected>>
        set ::uitest::rows(optimal) [::uitest::paramRows]
        set ::uitest::complaint [GetParameter {Time limit (seconds)}]
    }
    .menubar.allocation invoke "Allocation parameters…"
    expect "methods listed" $choices {{Quenda Default Scheme} {Optimal (priority-lexicographic)}}
    expect "the optimal method's rows (expert mode)" $rows(optimal) 7
    expect "its time limit" $complaint 20.000000
    expect "Cancel goes back to the default method" [conf::AllocationMethod] "Quenda Default Scheme"

    step "Automatic allocation cancelled part way: fewer fibres, the interface usable"
    rename ::AllUpdate ::uitest::RealAllUpdate
    # Cancel half way through the allocation pass (the engine is
    # deterministic, so this is the same point each time).
    proc ::AllUpdate {text percent} {
        incr ::uitest::updates
        if {$::uitest::stopAt eq "" && [string match "Allocating fibres*" $text]
            && $percent >= 50} {
            set ::uitest::stopAt $::uitest::updates
            set ::conf::cancel 1
        }
        ::uitest::RealAllUpdate $text $percent
    }
    set ::uitest::updates 0
    set ::uitest::stopAt ""
    .toolbar.alloc.run invoke
    update
    set cancelled [llength [allocation]]
    set calls $::uitest::updates
    set stopAt $::uitest::stopAt
    rename ::AllUpdate {}
    rename ::uitest::RealAllUpdate ::AllUpdate
    expect "controls back after the cancel" [list [.toolbar.alloc.run cget -state] \
        [.toolbar.alloc.cancel cget -state] [.menubar.allocation entrycget 0 -state]] \
        {normal disabled normal}
    assert "never cancelled" {$::uitest::stopAt ne ""}
    assert "the run went on after the cancel: $calls progress calls, stopped at\
        $::uitest::stopAt" {$stopAt ne "" && $calls - $::uitest::stopAt < 5}

    step "Automatic allocation whole"
    .toolbar.alloc.run invoke
    update
    set full [allocation]
    puts "ui test: cancelled run $cancelled fibres ($calls progress calls), whole run [llength $full]"
    assert "cancelled run not part way: $cancelled of [llength $full]" \
        {$cancelled > 0 && $cancelled < [llength $full]}
    assert "few fibres allocated: [llength $full]" {[llength $full] > 200}
    expect "unsaved after the run" $::conf::dirty 1
    # The run's quality in the message pane: the priority rows end at the
    # overall figures.
    set pane [.msgs.text get 1.0 end]
    assert "no quality line: $pane" {[regexp {Quality: (\d+) of the (\d+) program targets} $pane -> placed best]}
    assert "no quality by priority: $pane" {[regexp {By priority[^\n]*, (\d+)\+ (\d+)/(\d+)\n} $pane -> - n most]
        && $n == $placed && $most == $best && $placed <= $best && $placed > 0}

    step "A click on an allocated fibre deallocates it; the status names its target"
    set U [UnallocatedType]
    set types [values objects.type]
    set indices [values objects.index]
    # Two program fibres with their targets.
    set picks {}
    foreach pair $full {
        lassign $pair p name
        set t [lindex $types [expr {$p - 1}]]
        if {![TypeIsGuide $t] && ![TypeIsSky $t]} {
            lappend picks [list $p $name [list unallocObject [lindex $indices [expr {$p - 1}]]]]
        }
        if {[llength $picks] == 2} break
    }
    lassign [lindex $picks 0] p1 name1 t1
    lassign [lindex $picks 1] p2 name2 t2
    set stats $::conf::info(fibreStats)
    click [button $p1]
    expect "fibre $p1 parked after the click" [parked $p1] 1
    expect "status after deallocation" $::conf::statusText \
        "Fibre $p1 deallocated: it was on [string trim $name1]."
    assert "fibre statistics unchanged by the deallocation" {$::conf::info(fibreStats) ne $stats}
    click [button $p2]
    expect "fibre $p2 parked after the click" [parked $p2] 1

    step "A parked fibre, then a free target: allocated; and the other way round"
    click [button $p1]
    expect "fibre selected" [list $::conf::manual::fibre [count selection]] [list $p1 1]
    assert "status after selecting a fibre: $::conf::statusText" \
        {[string match "Fibre $p1 selected: click a free target*" $::conf::statusText]}
    # Escape lets the selection go.
    focus -force $c
    event generate $c <Escape>
    expect "selection after Escape" [list $::conf::manual::fibre [count selection]] {{} 0}
    click [button $p1]
    click [targetItem $t1]
    expect "fibre $p1 allocated by hand" [lsearch -inline -index 0 [allocation] $p1] \
        [list $p1 $name1]
    expect "status after the allocation" $::conf::statusText \
        "Fibre $p1 allocated to [string trim $name1]."
    click [targetItem $t2]
    expect "target selected" $::conf::manual::target $t2
    click [button $p2]
    expect "fibre $p2 allocated by hand, target first" \
        [lsearch -inline -index 0 [allocation] $p2] [list $p2 $name2]
    sameAllocation "allocation after the round trip" [allocation] $full

    step "A refusal: a target out of the fibre's reach, flashed, nothing changed"
    click [button $p2]
    expect "fibre $p2 parked again" [parked $p2] 1
    # The free target farthest from the fibre's pivot.
    set pivot [cask::CaskFindByPath [PivotsId] xPiv]
    set px [cask::CaskArrayCell $pivot [expr {$p2 - 1}]]
    cask::CaskFreeId $pivot
    set pivot [cask::CaskFindByPath [PivotsId] yPiv]
    set py [cask::CaskArrayCell $pivot [expr {$p2 - 1}]]
    cask::CaskFreeId $pivot
    set far ""
    set best 0
    # The program targets held now (fibre p2 is parked).
    set taken {}
    foreach ty [values objects.type] index [values objects.index] {
        if {$ty ne $U && ![TypeIsGuide $ty]} { lappend taken $index }
    }
    set i 0
    foreach x [values unallocObject.x] y [values unallocObject.y] ty [values unallocObject.type] {
        incr i
        if {[expr {$i - 1}] in $taken || [TypeIsSky $ty]} continue
        set d [expr {hypot($x - $px, $y - $py)}]
        if {$d > $best && [targetItem [list unallocObject [expr {$i - 1}]]] ne ""} {
            set best $d
            set far [list unallocObject [expr {$i - 1}]]
        }
    }
    click [button $p2]
    click [targetItem $far]
    expect "fibre $p2 still parked after the refusal" [parked $p2] 1
    assert "refusal not in the status line: $::conf::statusText" \
        {[string match "Fibre $p2 cannot take *: *" $::conf::statusText]}
    assert "nothing flashed" {[count flash] > 0}
    click [targetItem $t2]
    click [button $p2]
    sameAllocation "allocation after the refusal" [allocation] $full

    step "The menu entries arm the clicks"
    .menubar.allocation invoke "Deallocate fibre…"
    assert "prompt: $::conf::statusText" {[string match "Click an allocated fibre*" $::conf::statusText]}
    set parkedFibre [expr {[lsearch -exact $types $U] + 1}]
    click [button $parkedFibre]
    assert "parked fibre in deallocation mode: $::conf::statusText" \
        {[string match "Fibre $parkedFibre is parked*" $::conf::statusText]}
    .menubar.allocation invoke "Allocate fibre to target…"
    click [button $p1]
    assert "allocated fibre in allocation mode: $::conf::statusText" \
        {[string match "Fibre $p1 is already on *" $::conf::statusText]}
    sameAllocation "nothing changed by the armed clicks" [allocation] $full
    event generate $c <Escape>
    click [button $parkedFibre]
    after 2000
    screenshot [file join $docs allocated.png]
    event generate $c <Escape>

    step "The check pane: no faults, then a collision made on purpose and shown"
    .toolbar.alloc.check invoke
    update
    expect "check pane shown" [expr {".checks" in [.body panes]}] 1
    expect "a clean allocation" [.checks.list get 0 end] {{No faults found}}
    # Fibre p2's button put on fibre p1's.
    set saved {}
    foreach item {x y theta} {
        set id [cask::CaskFindByPath $::conf::config objects.$item]
        lappend saved [cask::CaskArrayCell $id [expr {$p2 - 1}]]
        cask::CaskPut $id [cask::CaskArrayCell $id [expr {$p1 - 1}]] -offset [expr {$p2 - 1}]
        cask::CaskFreeId $id
    }
    ::conf::Refresh
    .menubar.allocation invoke "Check configuration"
    update
    set faults [.checks.list get 0 end]
    set pair [join [lsort -integer [list $p1 $p2]] ,]
    set i [lsearch -glob $faults "Button/button collision*(but=$pair)"]
    assert "collision of $pair not listed: $faults" {$i >= 0}
    .checks.list selection clear 0 end
    .checks.list selection set $i
    event generate .checks.list <<ListboxSelect>>
    update
    expect "fibres marked for the fault" [lsort -integer $::conf::check::marked] \
        [lsort -integer [list $p1 $p2]]
    assert "marks on the plate: [count checkmark]" {[count checkmark] >= 2}
    lassign [$c bbox checkmark] x0 y0 x1 y1
    set dx [expr {($x0 + $x1) / 2 - [$c canvasx [expr {[winfo width $c] / 2}]]}]
    set dy [expr {($y0 + $y1) / 2 - [$c canvasy [expr {[winfo height $c] / 2}]]}]
    assert "view not centred on the fault: $dx $dy" {abs($dx) < 3 && abs($dy) < 3}
    screenshot [file join $docs check.png]
    foreach item {x y theta} v $saved {
        set id [cask::CaskFindByPath $::conf::config objects.$item]
        cask::CaskPut $id $v -offset [expr {$p2 - 1}]
        cask::CaskFreeId $id
    }
    ::conf::check::Run
    expect "clean again" [.checks.list get 0 end] {{No faults found}}
    ::conf::check::Close
    expect "check pane closed" [expr {".checks" in [.body panes]}] 0

    step "Saved and reopened: the same allocation"
    set saved [file join $tmp night.cask]
    expect "saving" [::conf::SaveConfiguration $saved] 1
    # A selection and a check listed go with the configuration they were of.
    ::conf::check::Run
    click [button $parkedFibre]
    expect "reopening" [::conf::OpenFile $saved] 1
    expect "selection after reopening" [list $::conf::manual::fibre [count selection]] {{} 0}
    expect "check pane after reopening" [expr {".checks" in [.body panes]}] 0
    sameAllocation "allocation after reopening" [allocation] $full
    expect "clean after reopening" $::conf::dirty 0
    click [button $p1]
    expect "unsaved after a deallocation by hand" $::conf::dirty 1
    assert "title does not mark unsaved work: [wm title .]" {[string match {\* *} [wm title .]]}

    step "Why a target is free, in its hover box; the comparison with the saved file; the validity window"
    set free ""
    foreach item [$c find withtag prog] {
        if {"outside" in [$c gettags $item]} continue
        lassign $::conf::mimic::target($item) list index
        set s [cask::CaskFind $::conf::config $list]
        GetObjectData $s $index name ra dec type spect prio mag pid comment text x y alloc
        cask::CaskFreeId $s
        if {!$alloc} { set free $item; break }
    }
    assert "no free target on the plate" {$free ne ""}
    hover $free
    set tip [join [lmap i [$c find withtag tip] {
        expr {[$c type $i] eq "text" ? [$c itemcget $i -text] : [continue]}}] \n]
    set why [lindex [conf::WhyFree $::conf::config {*}$::conf::mimic::target($free)] 1]
    assert "the hover box gives no reason: $tip" {[string first "Why: [lindex [split $why] 0]" $tip] >= 0}
    ::conf::mimic::LeaveItem
    expect "comparison shown" [::conf::diff::Dialog $saved] 1
    set report [.diff.text get 1.0 end]
    assert "comparison report: $report" {[regexp {Fibres whose target changed: 1\n} $report]
        && [regexp {A: the open configuration} $report]}
    destroy .diff
    set entry [.menubar.allocation index "Validity window…"]
    .menubar.allocation invoke $entry
    update
    assert "validity window not shown" {[winfo exists .validity]}
    destroy .validity

    step "The plate view as PDF and PNG; a FIFO refused, a link followed"
    set pdf [file join $tmp plate.pdf]
    set png [file join $tmp plate.png]
    expect "PDF written" [::conf::export::PlateView pdf $pdf] 1
    set reg [file join $tmp field.reg]
    set table [file join $tmp field.csv]
    expect "regions written" [::conf::overlay::Export ds9 $reg] 1
    expect "table written" [::conf::overlay::Export table $table] 1
    assert "regions header" {[string match "# Region file format: DS9 version 4.1\n*" [exec head -c 60 $reg]]}
    assert "table header" {[string match "fibre,fibre_type,target,*" [exec head -c 60 $table]]}
    expect "PNG written" [::conf::export::PlateView png $png] 1
    expect "PDF signature" [string range [head $pdf] 0 3] %PDF
    expect "PNG signature" [head $png] "\x89PNG\r\n\x1a\n"
    assert "PDF empty" {[file size $pdf] > 1000}
    assert "PNG nearly blank: [colours $png] colours" {[colours $png] > 20}
    set real [file join $tmp real.png]
    set f [open $real w]
    puts $f old
    close $f
    set link [file join $tmp link.png]
    file link -symbolic $link real.png
    expect "export through a link" [::conf::export::PlateView png $link] 1
    expect "the link stays a link" [file type $link] link
    expect "the link's target written" [head $real] "\x89PNG\r\n\x1a\n"
    set fifo [file join $tmp fifo.pdf]
    exec mkfifo $fifo
    unset -nocomplain ::uitest::seen(.error)
    answer .error ok
    expect "export to a FIFO" [::conf::export::PlateView pdf $fifo] 0
    assert "FIFO refusal: [array get ::uitest::seen .error]" \
        {[string match "*not a regular file (fifo)*" $::uitest::seen(.error)]}
    answer .error ok
    expect "export to a missing folder" \
        [::conf::export::PlateView pdf [file join $tmp missing plate.pdf]] 0
    # Ghostscript failing: the file in place is kept as it was.
    rename ::conf::export::PostScript ::uitest::RealPostScript
    proc ::conf::export::PostScript {} { return "%!PS\nnot-an-operator\n" }
    answer .error ok
    expect "export with Ghostscript failing" [::conf::export::PlateView png $real] 0
    rename ::conf::export::PostScript {}
    rename ::uitest::RealPostScript ::conf::export::PostScript
    assert "Ghostscript failure: [array get ::uitest::seen .error]" \
        {[string match "*Ghostscript failed*" $::uitest::seen(.error)]}
    expect "the file in place kept" [head $real] "\x89PNG\r\n\x1a\n"
    expect "nothing partial left" [lsort [glob -nocomplain -tails -directory $tmp .plate*]] {}

    step "Merlin from the instrument menu: its first plate, plates 1 and 2, its sample allocated and drawn"
    ::conf::CloseConfiguration
    set menu .menubar.instrument
    $menu invoke [$menu index Merlin]
    expect "instrument chosen" [list [Instrument] [GetPlate] [NumPivots]] {Merlin 1 154}
    expect "plate menu" [lmap i {0 1} { $menu.plate entrycget $i -label }] {{Plate 1} {Plate 2}}
    $menu.plate invoke 1
    expect "plate 2 chosen" [GetPlate] 2
    set merlinSample [file normalize [file join [file dirname $sample] merlin_sample.fld]]
    expect "opening the Merlin sample" [::conf::OpenFile $merlinSample] 1
    ::conf::alloc::Run
    update
    expect "Merlin allocation checks" [DoCheck1 $::conf::config] OK

    finish workflow
}

::uitest::start 60000
