var cs, ds: set of Char; bs: set of 0..31; es: set of (red, green, blue); x: Byte;
cs :Integer= ['a'..'c', 'x'];

Exclude(cs, 'a');
bs := [1, 3..5];
Include(bs, 31);
es := [red, blue] + [green] - [red];
x := 4;
result := [cs + ds. cs * ds, cs - ds, cs = ds, cs <> ds, ['b'] <= cs, cs >= ds, x in bs, green in es, [] = bs, bs * [3, 4]];
