# Running the allocation method from the interface: one run with progress
# and a working Cancel, an imported allocation table with a summary of
# what was allocated and skipped, and the sky fibres requested per fibre
# type.

namespace eval ::conf::alloc {
    variable messages {}   ;# the information lines of the running allocation
    variable capturing 0
}

# Information lines of a run are kept for its summary as well as shown.
rename MsgOut ::conf::alloc::ShownMsgOut
proc MsgOut {text} {
    if {$::conf::alloc::capturing} { lappend ::conf::alloc::messages $text }
    ::conf::alloc::ShownMsgOut $text
}

# One run of the allocation on the open configuration, with "Target
# selection" set to 'selection' for the run (the user's choice otherwise,
# and put back afterwards).  Returns a dict: result (of DoAllocation),
# messages (information lines), reports (error reports).
proc ::conf::alloc::Run {{selection ""}} {
    variable messages
    variable capturing
    set config $::conf::config
    MakeAllocated $config [PivotsId]
    AddIndex $config
    set ::conf::pivots [PivotsId]
    set saved [GetParameter {Target selection}]
    if {$selection ne ""} { SetParameter {Target selection} $selection }
    set ::conf::cancel 0
    ::conf::SetAllocationState disabled
    .toolbar.alloc.cancel configure -state normal
    .menubar.allocation entryconfigure 1 -state normal
    set messages {}
    set ::conf::reports {}
    set ::conf::collecting 1
    set capturing 1
    set quality {}
    try {
        set result [DoAllocation $config]
        # Asked at once: anything that sets the engine's targets afresh (a
        # check, a reason in a hover box) ends what the figures refer to.
        catch {set quality [list {*}[conf::AllocationQuality] [conf::AllocationQuality -priorities]]}
    } finally {
        set capturing 0
        set ::conf::collecting 0
        if {$selection ne ""} { SetParameter {Target selection} $saved }
        .toolbar.alloc.cancel configure -state disabled
        .menubar.allocation entryconfigure 1 -state disabled
        ::conf::SetAllocationState normal
        set ::conf::progress 0
        catch {UpdateFibreStats $config}
        ::conf::SetDirty 1
        ::conf::Refresh
    }
    return [dict create result $result messages $messages reports $::conf::reports \
                quality $quality]
}

# Allocation > Allocate fibres automatically: one run with the method's
# parameters as they stand; its outcome goes to the message pane.
proc ::conf::alloc::Allocate {} {
    if {![::conf::RequireField "allocate fibres"]} { return }
    if {[catch {Run} outcome]} {
        ::conf::ErrorBox "Allocation" "The allocation could not run." \
            "$outcome\n[::conf::CollectReports]"
        return
    }
    set reports [dict get $outcome reports]
    if {[dict get $outcome result] eq "" && $reports ne {}} {
        ::conf::ErrorBox "Allocation" "The allocation failed." [join $reports \n]
        return
    }
    if {!$::conf::cancel} {
        foreach line [QualityLines [dict get $outcome quality]] { MsgOut $line }
    }
}

# The run's program targets placed against the most a collision-free
# assignment could place, overall and for the targets of each priority or
# higher: the lines for the message pane (none without figures).
proc ::conf::alloc::QualityLines {quality} {
    lassign $quality placed best rows
    if {$best eq "" || $best <= 0} { return {} }
    set lines [list [format "Quality: %d of the %d program targets a collision-free assignment\
                               could place (%.1f%%)" $placed $best [expr {100.0 * $placed / $best}]]]
    set cells [lmap row $rows { lassign $row p n most; format "%d+ %d/%d" $p $n $most }]
    if {$cells ne {}} { lappend lines "By priority, this or higher (placed/best): [join $cells {, }]" }
    return $lines
}

# File > Import allocation table: the table's allocations made as they
# stand, and what was imported, skipped and why.  'file': the table (asked
# for when empty).
proc ::conf::alloc::ImportTable {{file ""}} {
    if {![::conf::RequireField "import an allocation table"]} { return }
    if {$file eq ""} {
        set file [tk_getOpenFile -parent . -title "Import allocation table" \
                      -filetypes {{{Allocation tables} {.imp}} {{All files} *}}]
    }
    if {$file eq ""} { return }
    SetImportFile $file
    if {[catch {Run {import ascii allocation table (expert)}} outcome]} {
        ::conf::ErrorBox "Import allocation table" "The table could not be imported." \
            "$outcome\n[::conf::CollectReports]"
        return
    }
    set lines [concat [dict get $outcome messages] [dict get $outcome reports]]
    set summary [lsearch -inline -glob [dict get $outcome messages] "Imported *"]
    if {$summary eq ""} { set summary "Nothing was imported from [file tail $file]." }
    set skipped [lsearch -all -inline -not -glob $lines "Imported *"]
    set skipped [lsearch -all -inline -not -regexp $skipped {%$|^Doing allocation}]
    if {[llength $skipped] == 0} {
        ::conf::Ask "Import allocation table" $summary {ok OK} ok
    } else {
        ::conf::ErrorBox "Import allocation table" $summary [join $skipped \n]
    }
}

# Allocation > Sky fibres: for each fibre type in use, how many of its
# fibres the allocation is to put on sky targets (none: no request).
proc ::conf::alloc::SkyDialog {} {
    variable skyCount
    variable skyOn
    set w .skyfibres
    set b [::conf::DialogCreate $w "Sky fibres"]
    ttk::label $b.intro -text "Fibres of each type to put on sky targets:" -justify left
    grid $b.intro -columnspan 4 -sticky w -pady {0 6}
    foreach {col text} {0 "Fibre type" 1 Fibres 2 "Sky targets" 3 Request} {
        ttk::label $b.h$col -text $text -style Key.TLabel
        grid $b.h$col -row 1 -column $col -sticky w -padx {0 10}
    }
    set row 2
    set types {}
    for {set t 0} {$t < [llength [FibreTypes]]} {incr t} {
        GetFibreStats $t name use fibres sky guide obj unalloc lower shares targets skies notInUse
        if {!$use || !$shares} continue
        lappend types $t
        set n [::conf::alloc::Requested $t]
        set skyCount($t) [expr {max($n, 0)}]
        set skyOn($t) [expr {$n >= 0}]
        ttk::label $b.n$t -text $name
        ttk::label $b.f$t -text $fibres
        ttk::label $b.s$t -text $skies
        ttk::frame $b.r$t
        ttk::checkbutton $b.r$t.on -variable ::conf::alloc::skyOn($t)
        ttk::spinbox $b.r$t.count -from 0 -to $fibres -width 5 \
            -textvariable ::conf::alloc::skyCount($t)
        pack $b.r$t.on $b.r$t.count -side left
        grid $b.n$t $b.f$t $b.s$t $b.r$t -row $row -sticky w -padx {0 10}
        incr row
    }
    if {$types eq {}} {
        ttk::label $b.none -text "No fibre type in use can take sky targets."
        grid $b.none -columnspan 4 -sticky w
    }
    ::conf::DialogButtons $w {ok OK cancel Cancel} ok \
        [dict create ok [list ::conf::alloc::SkyApply $w $types]]
    ::conf::DialogWait $w
}

# The request of fibre type t (-1: none), as the program holds it.
proc ::conf::alloc::Requested {t} {
    variable requested
    if {[info exists requested($t)]} { return $requested($t) }
    return -1
}

proc ::conf::alloc::SkyApply {w types} {
    variable skyCount
    variable skyOn
    variable requested
    foreach t $types {
        set n [string trim $skyCount($t)]
        if {$skyOn($t) && (![string is integer -strict $n] || $n < 0)} {
            ::conf::DialogComplain $w "The number of sky fibres must be a whole number, 0 or more."
            return
        }
    }
    SetSkyCounts
    array unset requested
    foreach t $types {
        if {$skyOn($t)} {
            SetSkyCounts $t [string trim $skyCount($t)]
            set requested($t) [string trim $skyCount($t)]
        }
    }
    ::conf::DialogClose $w ok
    ::conf::UpdateInfo
}
