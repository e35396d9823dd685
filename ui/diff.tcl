# diff.tcl -- the differences between two saved configurations of one field:
# what a user looks at after changing a parameter or re-running the
# allocation for another time.  Used by the interface and by the batch
# script scripts/diff-configurations.tcl.
#
# Both files must be configurations of the field (same centre) made for the
# instrument and plate now selected; the caller selects them (the batch
# script from the first file's instData, the interface by refusing a file of
# another instrument).

namespace eval ::conf::diff {}

# A saved configuration read into memory that the check can use.
proc ::conf::diff::Load {file} {
    if {![file isfile $file] || ![file readable $file]} {
        error "cannot read \"$file\""
    }
    set read [cask::CaskRead $file]
    set failed [catch {cask::CaskCopy $read} id]
    catch {cask::CaskReadFree $read}
    if {$failed} { error "\"$file\": $id" }
    foreach part {fieldData objects instData} {
        if {[catch {cask::CaskFind $id $part} s]} {
            catch {cask::CaskDelete $id}
            catch {cask::CaskFreeId $id}
            error "\"$file\" is not an allocated configuration (it has no $part)"
        }
        cask::CaskFreeId $s
    }
    # CheckCask answers "" when the file fits the instrument and plate,
    # "-plate:text" for a plate warning, and a complaint otherwise.
    if {[catch {FixHistoricalCASK $id} m] || [catch {CheckCask $id} m] ||
            ($m ne "" && ![regexp {^-\d+:} $m])} {
        catch {cask::CaskDelete $id}
        catch {cask::CaskFreeId $id}
        error "\"$file\": [string trim $m]"
    }
    return $id
}

proc ::conf::diff::Item {id path} {
    set i [cask::CaskFindByPath $id $path]
    set v [cask::CaskGet $i]
    cask::CaskFreeId $i
    return $v
}

# A scalar item of a structure (a text item as one string).
proc ::conf::diff::Arg {id struct name} {
    set s [cask::CaskFind $id $struct]
    set code [catch {cask::ArgGet $s $name} v]
    cask::CaskFreeId $s
    if {$code} { error $v }
    return $v
}

# The kind of a target type code: program, guide or sky.
proc ::conf::diff::Kind {type} {
    expr {[TypeIsGuide $type] ? "guide" : [TypeIsSky $type] ? "sky" : "program"}
}

# Per pivot (from 1): {name priority kind key fibreType}; name "" when
# parked.  The key names a target across the two files: its name and
# position (the same name may stand for two targets).
proc ::conf::diff::Fibres {id} {
    set U [UnallocatedType]
    set ras [Item $id objects.ra]
    set decs [Item $id objects.dec]
    set r {}
    for {set p 1} {$p <= [NumPivots]} {incr p} {
        lassign [GetFibre $id $p] x y theta type spec prio name fibreType
        set fibreType [string map {_ " "} $fibreType]
        if {$type eq $U} {
            lappend r [list "" 0 "" "" $fibreType]
        } else {
            set name [string trim $name]
            set key [format "%s %.9f %.9f" $name [lindex $ras $p-1] [lindex $decs $p-1]]
            lappend r [list $name $prio [Kind $type] $key $fibreType]
        }
    }
    return $r
}

# conf::DiffConfigurations fileA fileB: a dict of
#   files      {A B}
#   label      the field's label (of A)
#   times      {mjdA mjdB}
#   check      {resultA resultB}: "OK" or the check's first complaint
#   changed    {{pivot fibreType {name prio kind} {name prio kind}} ...}
#              (name "" for a parked fibre)
#   gained     {{name prio kind pivot} ...} allocated in B only
#   lost       {{name prio kind pivot} ...} allocated in A only
#   priorities {prio {a b} ...} program targets allocated, highest first
#   types      {fibreType {program guide sky program guide sky} ...} A then B
proc ::conf::DiffConfigurations {fileA fileB} {
    set ids {}
    set code [catch {
        foreach f [list $fileA $fileB] { lappend ids [diff::Load $f] }
        lassign $ids a b
        foreach id $ids f [list $fileA $fileB] {
            set inst [string trim [diff::Arg $id instData instrument]]
            if {$inst ne [Instrument]} {
                error "\"$f\" was made for $inst, not for the selected [Instrument]"
            }
            if {[diff::Arg $id instData plate] != [GetPlate]} {
                error "\"$f\" was made for plate [diff::Arg $id instData plate], not for plate [GetPlate]"
            }
            if {[llength [diff::Item $id objects.ra]] != [NumPivots]} {
                error "\"$f\" does not have one entry for each of the [NumPivots] fibres"
            }
        }
        # One field: the same centre (to a milliarcsecond).
        set apart [expr {hypot([diff::Arg $a fieldData cenRa] - [diff::Arg $b fieldData cenRa],
                               [diff::Arg $a fieldData cenDec] - [diff::Arg $b fieldData cenDec])}]
        if {$apart > 5e-9} {
            error [format "the two configurations are not of one field (centres %.1f arcsec apart)" \
                       [expr {$apart * 206264.806}]]
        }
        set result [dict create files [list $fileA $fileB] \
                        label [string trim [diff::Arg $a fieldData label]] \
                        times [list [diff::Arg $a fieldData configMjd] [diff::Arg $b fieldData configMjd]]]
        set check {}
        foreach id $ids {
            set c [DoCheck1 $id]
            lappend check [string trim [lindex [split [string trim $c] \n] 0]]
        }
        dict set result check $check
        set fa [diff::Fibres $a]
        set fb [diff::Fibres $b]
        set changed {}
        set p 0
        foreach x $fa y $fb {
            incr p
            if {[lindex $x 3] ne [lindex $y 3]} {
                lappend changed [list $p [lindex $x 4] [lrange $x 0 2] [lrange $y 0 2]]
            }
        }
        dict set result changed $changed
        # Targets by key, each with the fibre holding it.
        foreach side {A B} fibres [list $fa $fb] {
            set p 0
            foreach f $fibres {
                incr p
                if {[lindex $f 3] ne ""} { set held${side}([lindex $f 3]) [list {*}[lrange $f 0 2] $p] }
            }
        }
        set gained {}
        set lost {}
        foreach k [lsort [array names heldB]] {
            if {![info exists heldA($k)]} { lappend gained $heldB($k) }
        }
        foreach k [lsort [array names heldA]] {
            if {![info exists heldB($k)]} { lappend lost $heldA($k) }
        }
        dict set result gained $gained
        dict set result lost $lost
        # Program targets by priority, fibre use by type.
        set prios [dict create]
        set types [dict create]
        foreach side {0 1} fibres [list $fa $fb] {
            foreach f $fibres {
                lassign $f name prio kind key fibreType
                if {![dict exists $types $fibreType]} { dict set types $fibreType {0 0 0 0 0 0} }
                if {$name eq ""} continue
                if {$kind eq "program"} {
                    if {![dict exists $prios $prio]} { dict set prios $prio {0 0} }
                    set v [dict get $prios $prio]
                    lset v $side [expr {[lindex $v $side] + 1}]
                    dict set prios $prio $v
                }
                set i [expr {3 * $side + [lsearch -exact {program guide sky} $kind]}]
                set v [dict get $types $fibreType]
                lset v $i [expr {[lindex $v $i] + 1}]
                dict set types $fibreType $v
            }
        }
        set sorted [dict create]
        foreach prio [lsort -integer -decreasing [dict keys $prios]] {
            dict set sorted $prio [dict get $prios $prio]
        }
        dict set result priorities $sorted
        dict set result types $types
        set result
    } result options]
    foreach id $ids {
        catch {cask::CaskDelete $id}
        catch {cask::CaskFreeId $id}
    }
    if {$code} { return -code error [string trim $result] }
    return $result
}

# Whether a difference dict shows any difference.
proc ::conf::diff::Differs {d} {
    expr {[llength [dict get $d changed]] > 0 || [lindex [dict get $d check] 0] ne [lindex [dict get $d check] 1]}
}

# The report of a difference dict, as text.
proc ::conf::DiffReport {d} {
    lassign [dict get $d files] fa fb
    lassign [dict get $d times] ta tb
    set out {}
    lappend out "A: $fa ([Mjd2date $ta] [Mjd2time $ta] UT; check [lindex [dict get $d check] 0])"
    lappend out "B: $fb ([Mjd2date $tb] [Mjd2time $tb] UT; check [lindex [dict get $d check] 1])"
    lappend out "Field \"[dict get $d label]\", [Instrument] plate [GetPlate]"
    set changed [dict get $d changed]
    if {![diff::Differs $d]} {
        lappend out "No differences: every fibre holds the same target."
        return [join $out \n]
    }
    lappend out "" "Fibres whose target changed: [llength $changed]"
    foreach c $changed {
        lassign $c p type x y
        lappend out [format "  fibre %4d %-10s %-24s -> %s" $p $type [diff::Target $x] [diff::Target $y]]
    }
    foreach what {gained lost} title {"Targets gained" "Targets lost"} {
        set list [dict get $d $what]
        lappend out "" "$title: [llength $list]"
        foreach t $list {
            lassign $t name prio kind p
            lappend out [format "  %-20s %-8s priority %2d  fibre %d" $name $kind $prio $p]
        }
    }
    lappend out "" "Program targets allocated by priority:" \
        [format "  %8s %6s %6s %7s" priority A B change]
    set sum {0 0}
    dict for {prio n} [dict get $d priorities] {
        lassign $n a b
        lappend out [format "  %8d %6d %6d %+7d" $prio $a $b [expr {$b - $a}]]
        set sum [list [expr {[lindex $sum 0] + $a}] [expr {[lindex $sum 1] + $b}]]
    }
    lappend out [format "  %8s %6d %6d %+7d" all {*}$sum [expr {[lindex $sum 1] - [lindex $sum 0]}]]
    lappend out "" "Targets allocated by fibre type (A -> B):" \
        [format "  %-14s %12s %12s %12s" "fibre type" program guide sky]
    dict for {type n} [dict get $d types] {
        set cells {}
        foreach i {0 1 2} { lappend cells "[lindex $n $i] -> [lindex $n [expr {$i + 3}]]" }
        lappend out [format "  %-14s %12s %12s %12s" $type {*}$cells]
    }
    return [join $out \n]
}

proc ::conf::diff::Target {t} {
    lassign $t name prio kind
    if {$name eq ""} { return "parked" }
    if {$kind eq "program"} { return "$name (priority $prio)" }
    return "$name ($kind)"
}

# ---------------------------------------------------------------------------
# The interface: the open configuration, as it is now (saved or not),
# compared with a saved one; the report in a window of its own.

proc ::conf::diff::Dialog {{other ""}} {
    if {![::conf::RequireField "compare configurations"]} { return 0 }
    if {![::conf::HasItem $::conf::config objects]} {
        ::conf::ErrorBox "Nothing to compare" \
            "The open field has no fibre allocations yet: allocate fibres first."
        return 0
    }
    if {$other eq ""} {
        set other [tk_getOpenFile -parent . -title "Compare with a saved configuration" \
                       -filetypes [::conf::FileTypes CASK] -initialdir [::conf::InitialDir]]
        if {$other eq ""} { return 0 }
    }
    # The open configuration goes through a private temporary file: the
    # comparison reads both sides the same way.
    set code [catch {
        set ch [file tempfile here .cask]
        close $ch
        cask::CaskWrite $::conf::config $here
        ::conf::DiffConfigurations $here $other
    } d]
    if {[info exists here]} { file delete -- $here }
    if {$code} {
        ::conf::ErrorBox "Could not compare" \
            "The open configuration could not be compared with [file tail $other]." $d
        return 0
    }
    dict set d files [list "the open configuration" $other]
    Show [::conf::DiffReport $d]
    return 1
}

proc ::conf::diff::Show {report} {
    set w .diff
    destroy $w
    toplevel $w
    wm title $w "Comparison of configurations"
    wm transient $w .
    text $w.text -width 86 -height 30 -wrap none -font TkFixedFont \
        -yscrollcommand [list $w.sy set] -xscrollcommand [list $w.sx set]
    ttk::scrollbar $w.sy -orient vertical -command [list $w.text yview]
    ttk::scrollbar $w.sx -orient horizontal -command [list $w.text xview]
    ttk::button $w.close -text Close -command [list destroy $w]
    grid $w.text $w.sy -sticky nsew
    grid $w.sx -sticky ew
    grid $w.close -columnspan 2 -sticky e -padx 8 -pady 6
    grid columnconfigure $w 0 -weight 1
    grid rowconfigure $w 0 -weight 1
    $w.text insert end $report
    $w.text configure -state disabled
    bind $w <Escape> [list destroy $w]
}
