; Questions no one can answer take the terminal's answer at the end of its
; input: a stream's "t" in a run, the file question, interactive change, wait.
#file first.io: t
#file middle.io: 1
#file middle.io: t
#file pins.io: t
#file exist.sim: x
#file exist.io: x
display off
asm p:$300 move x:>$700,x0
asm p:$302 jmp $300
break p:$302
input x:$700 first
go $300 :2
input x:$700 middle
go :3
display x0
input off
change pcc 0 pcddr 0
input pc4..pc7 pins
step 2
input off
break off
break p:$302 x save s exist
go $300
break off
break p:$302 x output x:$31 exist
go $300
break off
break p:$302 x change x0
go $300
break off
output x:$30 exist
output
wait
wait 2
evaluate 9
quit
