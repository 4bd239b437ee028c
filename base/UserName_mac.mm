#include "UserName.h"

#import <Foundation/Foundation.h>

namespace juce
{

String GetFullUserName()
{
    @autoreleasepool
    {
        return String::fromUTF8 ([NSFullUserName() UTF8String]);
    }
}

} // namespace juce
